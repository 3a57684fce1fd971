/* The fixed class ids of every class the library serves, with their ProgIDs. The registration entry point
   writes these into the registry; DllGetClassObject takes them. The ids never change between releases of
   one type library version. Plain C (and C++): usable without linking anything of the library.

   LORVANE_CLASS_IDS(X) calls X(prog_id, class_id_text) once per class. The version-dependent ProgID is the
   ProgID followed by LORVANE_PROGID_VERSION_SUFFIX. */
#ifndef LORVANE_CLASS_IDS_H
#define LORVANE_CLASS_IDS_H

/* Supplies compile-time text only: one id macro per class, and a list macro that pairs each ProgID
   with its id, so that code needing the whole set expands the list instead of keeping its own
   copy. The suffix carries its own dot and is a string literal, so writing it right after a ProgID
   literal joins the two at compile time: "lorvane_1_1.md_report" becomes
   "lorvane_1_1.md_report.1". */
#define LORVANE_PROGID_VERSION_SUFFIX ".1"

/* The braces belong to the text, matching the CLSID\{id} key form; lorvane_guid_parse accepts them
   too. An id changed here no longer matches keys registered earlier, so unregistering afterwards
   would look for a different key. */
#define LORVANE_CLSID_CONF_LORVANE "{B97EF8D5-18F3-4AF0-BFDC-FC49F84B3038}"
#define LORVANE_CLSID_MD_REPORT "{9EEB838E-ADD8-4BCB-BB41-D1BD9B959DB2}"
#define LORVANE_CLSID_RM_UTILS "{72373944-94DE-49E9-8BEE-FEEB7370C51B}"
#define LORVANE_CLSID_RANGEITERATOR "{B89DC1AF-A054-4D90-91AB-D22E37EBA9E3}"
#define LORVANE_CLSID_RIUKEY "{572BFE41-AC5E-41D2-B332-C8838EB0F381}"
#define LORVANE_CLSID_RIUCOLUMN "{7FA751CF-4757-4ED4-A3A0-2DF0D4244879}"
#define LORVANE_CLSID_RANGEITERATORUTILS "{B122ADA6-42FC-49A0-A664-22AAA99BDDED}"
#define LORVANE_CLSID_RANGE_FRAME "{4E2F4051-7107-4D0A-9FD0-B910C28BE43B}"
#define LORVANE_CLSID_NM_UTILS "{3EF977BE-0778-4AE3-8AFA-4967A13E0019}"
#define LORVANE_CLSID_EMM_UTILS "{B0D05A71-2226-4F44-87B7-5CC2EE3FF6F8}"
/* Take the ProgID prefix from the list below, not from the macro name: this class is under
   lorvane_1_1, while LORVANE_CLSID_KORVO_UTILS is under korvo_1_1. */
#define LORVANE_CLSID_KORVO_UTILS_EXCEL "{5EC7E249-4643-4663-ACEE-A80F3FC8574A}"
#define LORVANE_CLSID_KORVO_HASH "{BED64312-B9BB-49E6-9C2F-7E9BCB04BE41}"
#define LORVANE_CLSID_KORVO_NLIST "{BBDCFB61-91F1-44DE-B34E-3155832EEA8D}"
#define LORVANE_CLSID_KORVO_FILIST "{641D937B-9497-40D1-BEB3-73CF91F69F76}"
#define LORVANE_CLSID_KORVO_KVT "{82A9D32F-6528-49D2-8E27-D76AD778FFB8}"
#define LORVANE_CLSID_KORVO "{B9EFF155-2190-4C83-A692-A2784CD6F548}"
#define LORVANE_CLSID_KORVO_UTILS "{1699F0BF-36C2-4748-9583-681D87AA3FFA}"
#define LORVANE_CLSID_KORVO_PARAMS "{D5729034-00C1-4B5B-A8E3-61CF825F98B6}"
#define LORVANE_CLSID_KORVO_RLIST "{09F4B122-6E87-440F-9767-CF2D13394C62}"
#define LORVANE_CLSID_KORVO_RASTER_SERVER "{F653468A-A6AC-4C71-B8B4-8573D28AB0BC}"
#define LORVANE_CLSID_KORVO_COPY_CONTEXT "{2E36E9EF-1ED0-4E26-BF84-DE80BFCBB343}"
#define LORVANE_CLSID_KORVO_LINE "{F5EF0735-2183-41E0-A04E-CDE7B6836D75}"
#define LORVANE_CLSID_CONF_KORVO "{1D992A0B-240E-42B4-943B-3356098C8DC4}"

/* Rows expand in order with nothing between them, so X must bring its own separator: an X(p, c)
   defined as {p, c}, yields 23 initializers. The id macros expand when X receives them, unless X
   applies # to that argument, which gives the macro's name instead of the id. A new class needs
   both an id macro and a row, and every row but the last ends in a backslash. Global classes such
   as emm_utils are listed too, although create_object refuses them with 429. */
#define LORVANE_CLASS_IDS(X)                                            \
  X("lorvane_1_1.conf_lorvane", LORVANE_CLSID_CONF_LORVANE)             \
  X("lorvane_1_1.md_report", LORVANE_CLSID_MD_REPORT)                   \
  X("lorvane_1_1.rm_utils", LORVANE_CLSID_RM_UTILS)                     \
  X("lorvane_1_1.RangeIterator", LORVANE_CLSID_RANGEITERATOR)           \
  X("lorvane_1_1.riuKey", LORVANE_CLSID_RIUKEY)                         \
  X("lorvane_1_1.riuColumn", LORVANE_CLSID_RIUCOLUMN)                   \
  X("lorvane_1_1.RangeIteratorUtils", LORVANE_CLSID_RANGEITERATORUTILS) \
  X("lorvane_1_1.range_frame", LORVANE_CLSID_RANGE_FRAME)               \
  X("lorvane_1_1.nm_utils", LORVANE_CLSID_NM_UTILS)                     \
  X("lorvane_1_1.emm_utils", LORVANE_CLSID_EMM_UTILS)                   \
  X("lorvane_1_1.korvo_utils_excel", LORVANE_CLSID_KORVO_UTILS_EXCEL)   \
  X("korvo_1_1.korvo_hash", LORVANE_CLSID_KORVO_HASH)                   \
  X("korvo_1_1.korvo_nlist", LORVANE_CLSID_KORVO_NLIST)                 \
  X("korvo_1_1.korvo_filist", LORVANE_CLSID_KORVO_FILIST)               \
  X("korvo_1_1.korvo_kvt", LORVANE_CLSID_KORVO_KVT)                     \
  X("korvo_1_1.korvo", LORVANE_CLSID_KORVO)                             \
  X("korvo_1_1.korvo_utils", LORVANE_CLSID_KORVO_UTILS)                 \
  X("korvo_1_1.korvo_params", LORVANE_CLSID_KORVO_PARAMS)               \
  X("korvo_1_1.korvo_rlist", LORVANE_CLSID_KORVO_RLIST)                 \
  X("korvo_1_1.korvo_raster_server", LORVANE_CLSID_KORVO_RASTER_SERVER) \
  X("korvo_1_1.korvo_copy_context", LORVANE_CLSID_KORVO_COPY_CONTEXT)   \
  X("korvo_1_1.korvo_line", LORVANE_CLSID_KORVO_LINE)                   \
  X("korvo_1_1.conf_korvo", LORVANE_CLSID_CONF_KORVO)

#endif
