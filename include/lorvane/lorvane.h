/* The C interface of lorvane: plain C, callable from any language with a C foreign-function interface.
 *
 * It is the interface an automation client sees: variants with the automation type codes, length-prefixed
 * UTF-16 strings, safe arrays, reference-counted object handles, late-bound calls by member id, automation
 * errors as a status plus an error record, events, and the entry points of an in-process server.
 *
 * Conventions
 * - Every function that can fail returns a lorvane_status: LORVANE_OK (0) on success, a negative code on
 *   failure. After a failure, lorvane_last_error() gives the calling thread's error record: for
 *   LORVANE_E_EXCEPTION the number, source and description of the automation error the library raised;
 *   for the other codes the code itself as the number, "lorvane" as the source and a short description.
 * - No C++ exception ever leaves these functions.
 * - Strings passed in as `const char*` are UTF-8 and NUL-terminated. lorvane_string values are UTF-16 code
 *   units with their length in front (a NULL lorvane_string is the empty text).
 * - Variants, strings, arrays and object references the library hands out belong to the caller, who frees
 *   them: lorvane_variant_clear, lorvane_string_free, lorvane_safearray_destroy, lorvane_object_release.
 * - Calls run synchronously on the calling thread. An object handle belongs to the thread it was first
 *   handed out on: a call, copy or release of it on another thread changes nothing and returns
 *   LORVANE_E_WRONG_THREAD.
 * - Object handles are checked: a released handle, a second release and a value that was never a handle
 *   return LORVANE_E_HANDLE instead of touching memory that is gone.
 */
#ifndef LORVANE_LORVANE_H
#define LORVANE_LORVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes ---------------------------------------------------------------------------------- */

typedef int32_t lorvane_status;

#define LORVANE_OK ((lorvane_status)0)
#define LORVANE_S_FALSE ((lorvane_status)1)
/* The library raised an automation error: its number, source and description are in the error record. */
#define LORVANE_E_EXCEPTION ((lorvane_status)0x80020009u)
#define LORVANE_E_INVALIDARG ((lorvane_status)0x80070057u)
#define LORVANE_E_POINTER ((lorvane_status)0x80004003u)
#define LORVANE_E_OUTOFMEMORY ((lorvane_status)0x8007000Eu)
#define LORVANE_E_UNEXPECTED ((lorvane_status)0x8000FFFFu)
#define LORVANE_E_FAIL ((lorvane_status)0x80004005u)
#define LORVANE_E_NOINTERFACE ((lorvane_status)0x80004002u)
#define LORVANE_E_BADVARTYPE ((lorvane_status)0x80020008u)
#define LORVANE_E_TYPEMISMATCH ((lorvane_status)0x80020005u)
#define LORVANE_E_OVERFLOW ((lorvane_status)0x8002000Au)
#define LORVANE_E_BADINDEX ((lorvane_status)0x8002000Bu)
#define LORVANE_E_ARRAYISLOCKED ((lorvane_status)0x8002000Du)
#define LORVANE_E_NOCONNECTION ((lorvane_status)0x80040200u)
#define LORVANE_E_CLASSNOTAVAILABLE ((lorvane_status)0x80040111u)
/* The object handle is not a live one: released, or never handed out by the library. */
#define LORVANE_E_HANDLE ((lorvane_status)0x80070006u)
/* The object belongs to another thread (RPC_E_WRONG_THREAD). */
#define LORVANE_E_WRONG_THREAD ((lorvane_status)0x8001010Eu)

/* ---- type codes ---------------------------------------------------------------------------------------- */

typedef uint16_t lorvane_vartype;

#define LORVANE_VT_EMPTY 0
#define LORVANE_VT_NULL 1
#define LORVANE_VT_INTEGER 2 /* 16-bit */
#define LORVANE_VT_LONG 3    /* 32-bit */
#define LORVANE_VT_SINGLE 4
#define LORVANE_VT_DOUBLE 5
#define LORVANE_VT_CURRENCY 6 /* 64-bit integer scaled by 10,000 */
#define LORVANE_VT_DATE 7     /* days since 1899-12-30 */
#define LORVANE_VT_STRING 8
#define LORVANE_VT_OBJECT 9
#define LORVANE_VT_ERROR 10
#define LORVANE_VT_BOOLEAN 11 /* -1 true, 0 false */
#define LORVANE_VT_VARIANT 12 /* only with LORVANE_VT_BYREF or as an array's element type */
#define LORVANE_VT_DECIMAL 14
#define LORVANE_VT_BYTE 17
#define LORVANE_VT_ARRAY 0x2000
#define LORVANE_VT_BYREF 0x4000
#define LORVANE_VT_TYPEMASK 0x0FFF

/* The error value that marks an omitted optional argument. */
#define LORVANE_MISSING_SCODE ((int32_t)0x80020004u)

/* ---- strings ------------------------------------------------------------------------------------------- */

typedef uint16_t lorvane_char;
/* Points at the first code unit; the 32-bit byte length sits just before it, a NUL code unit after the
   last one. NULL is the empty text. */
typedef lorvane_char* lorvane_string;

/* A copy of `length` code units (NULL chars: that many NUL units). NULL when memory runs out. */
lorvane_string lorvane_string_alloc(const lorvane_char* chars, uint32_t length);
/* A UTF-16 copy of a UTF-8 text (invalid sequences become U+FFFD); NULL for NULL or out of memory. */
lorvane_string lorvane_string_from_utf8(const char* utf8);
void lorvane_string_free(lorvane_string s);
/* The number of code units. */
uint32_t lorvane_string_length(lorvane_string s);
/* Writes the UTF-8 form with a terminating NUL into buffer (at most size bytes, cut at a character
   boundary); returns the byte length of the whole UTF-8 form without the NUL. */
size_t lorvane_string_to_utf8(lorvane_string s, char* buffer, size_t size);

/* ---- variants ------------------------------------------------------------------------------------------ */

typedef struct lorvane_object lorvane_object;
typedef struct lorvane_safearray lorvane_safearray;

/* Decimal: a 96-bit magnitude, a scale (0..28) and a sign (0x80 negative). In a variant the first two bytes
   are the variant's type code. */
typedef struct lorvane_decimal {
  uint16_t reserved;
  uint8_t scale;
  uint8_t sign;
  uint32_t hi32;
  uint64_t lo64;
} lorvane_decimal;

/* 16 bytes, laid out as the automation variant: a Decimal occupies the whole struct (decimal_scale,
   decimal_sign, decimal_hi and value.decimal_lo). */
typedef struct lorvane_variant {
  lorvane_vartype vt;
  uint8_t decimal_scale;
  uint8_t decimal_sign;
  uint32_t decimal_hi;
  union {
    int16_t integer;
    int32_t long_value;
    float single;
    double double_value;
    int64_t currency;
    double date;
    lorvane_string string;
    lorvane_object* object; /* NULL is Nothing */
    int32_t error;
    int16_t boolean;
    uint8_t byte;
    uint64_t decimal_lo;
    lorvane_safearray* array; /* NULL: an unallocated dynamic array */
    /* LORVANE_VT_BYREF | type: the caller's variable of that type. */
    int16_t* pinteger;
    int32_t* plong;
    float* psingle;
    double* pdouble;
    int64_t* pcurrency;
    double* pdate;
    lorvane_string* pstring;
    lorvane_object** pobject;
    int32_t* perror;
    int16_t* pboolean;
    uint8_t* pbyte;
    lorvane_decimal* pdecimal;
    lorvane_safearray** parray;
    struct lorvane_variant* pvariant; /* LORVANE_VT_BYREF | LORVANE_VT_VARIANT: an untyped variable */
    void* byref;
  } value;
} lorvane_variant;

/* Empty. */
void lorvane_variant_init(lorvane_variant* v);
/* Frees what the variant owns (string, array, object reference) and leaves it Empty. A by-reference
   variant only forgets the reference. */
lorvane_status lorvane_variant_clear(lorvane_variant* v);
/* Clears dest, then makes it an independent copy of src (strings and arrays copied, objects add-ref'd).
   A by-reference src is copied as the reference. */
lorvane_status lorvane_variant_copy(lorvane_variant* dest, const lorvane_variant* src);
/* Clears dest, then stores src converted to the scalar type vt as the runtime converts (locale 1033):
   "12.5" to Double, 3.5 to Long with banker's rounding, numbers to their text form. A by-reference src is
   read through its reference. dest may be src. LORVANE_E_TYPEMISMATCH or LORVANE_E_OVERFLOW when the value
   cannot be converted. */
lorvane_status lorvane_variant_change_type(lorvane_variant* dest, const lorvane_variant* src,
                                           lorvane_vartype vt);
/* Convenience setters: they clear v first. A variant that holds a locked array cannot be cleared: it is
   left as it is (lorvane_variant_set_utf8 returns LORVANE_E_ARRAYISLOCKED). */
void lorvane_variant_set_long(lorvane_variant* v, int32_t value);
void lorvane_variant_set_double(lorvane_variant* v, double value);
void lorvane_variant_set_bool(lorvane_variant* v, int value);
lorvane_status lorvane_variant_set_utf8(lorvane_variant* v, const char* utf8);
/* The marker for an omitted optional argument. */
void lorvane_variant_set_missing(lorvane_variant* v);
/* An untyped by-reference slot: the callee reads and may assign *variable. */
void lorvane_variant_set_byref(lorvane_variant* slot, lorvane_variant* variable);

/* ---- safe arrays --------------------------------------------------------------------------------------- */

typedef struct lorvane_array_bound {
  int32_t lower;
  int32_t upper; /* upper < lower: the dimension is empty */
} lorvane_array_bound;

/* An array of element type vt (a scalar type or LORVANE_VT_VARIANT) with `dims` dimensions, bounds[0]
   being the first. Elements start as the type's neutral value (Empty, 0, NULL string, NULL object) and are
   stored with the first subscript varying fastest. */
lorvane_status lorvane_safearray_create(lorvane_vartype vt, uint32_t dims, const lorvane_array_bound* bounds,
                                        lorvane_safearray** out);
/* Frees the array and its elements; LORVANE_E_ARRAYISLOCKED while it is locked. NULL is accepted. */
lorvane_status lorvane_safearray_destroy(lorvane_safearray* array);
/* An independent deep copy. */
lorvane_status lorvane_safearray_copy(const lorvane_safearray* array, lorvane_safearray** out);
uint32_t lorvane_safearray_dims(const lorvane_safearray* array);
lorvane_vartype lorvane_safearray_element_type(const lorvane_safearray* array);
/* Size of one element in bytes: 16 for Variant and Decimal elements, a pointer for String and Object. */
uint32_t lorvane_safearray_element_size(const lorvane_safearray* array);
/* The bounds of dimension dim (counted from 1); LORVANE_E_BADINDEX for a bad dimension. */
lorvane_status lorvane_safearray_bound(const lorvane_safearray* array, uint32_t dim,
                                       lorvane_array_bound* out);
/* Element access with one subscript per dimension (LORVANE_E_BADINDEX when out of range). Get copies the
   element into *out (a Variant element into a lorvane_variant that is cleared first; a String element as a
   new string; an Object element with a new reference); put stores a copy of *value. */
lorvane_status lorvane_safearray_get_element(const lorvane_safearray* array, const int32_t* subscripts,
                                             void* out);
lorvane_status lorvane_safearray_put_element(lorvane_safearray* array, const int32_t* subscripts,
                                             const void* value);
/* Locking keeps the array from being destroyed; access_data locks and gives the element storage. */
lorvane_status lorvane_safearray_lock(lorvane_safearray* array);
lorvane_status lorvane_safearray_unlock(lorvane_safearray* array);
lorvane_status lorvane_safearray_access_data(lorvane_safearray* array, void** data);
lorvane_status lorvane_safearray_unaccess_data(lorvane_safearray* array);

/* ---- errors -------------------------------------------------------------------------------------------- */

typedef struct lorvane_error {
  int32_t number;
  lorvane_string source;
  lorvane_string description;
} lorvane_error;

/* Copies the calling thread's record of the last failure into *out (new strings; free them with
   lorvane_error_clear). LORVANE_S_FALSE, and an empty record, when this thread has had no failure. */
lorvane_status lorvane_last_error(lorvane_error* out);
void lorvane_error_clear(lorvane_error* error);

/* ---- objects ------------------------------------------------------------------------------------------- */

/* Both return the number of references the client holds on the handle after the call; the last release
   ends the handle (it is then no longer valid, and the event connections made through it end). NULL
   gives 0. A handle that is not a live one, or one of another thread, is left as it is: the call
   returns the status (LORVANE_E_HANDLE, LORVANE_E_WRONG_THREAD) as a uint32_t, which is never a count,
   and records it as the thread's last error. */
uint32_t lorvane_object_add_ref(lorvane_object* object);
uint32_t lorvane_object_release(lorvane_object* object);
/* The class name as TypeName gives it ("md_report"). */
lorvane_status lorvane_object_type_name(lorvane_object* object, lorvane_string* out);

/* A new instance by ProgID ("lorvane_1_1.md_report", also "lorvane_1_1.md_report.1"); the automation error
   429 for an unknown ProgID or a class that cannot be created. */
lorvane_status lorvane_create_object(const char* prog_id, lorvane_object** out);
/* The calling thread's instance of a global class: "emm_utils", "RangeIteratorUtils", "korvo_utils_excel". */
lorvane_status lorvane_global_object(const char* class_name, lorvane_object** out);
/* The calling thread's in-memory spreadsheet application. */
lorvane_status lorvane_host_application(lorvane_object** out);

/* ---- late-bound calls ---------------------------------------------------------------------------------- */

typedef int32_t lorvane_member_id;

#define LORVANE_INVOKE_METHOD 1
#define LORVANE_INVOKE_GET 2
#define LORVANE_INVOKE_PUT 4
#define LORVANE_INVOKE_PUT_REF 8

/* The id of a member, by name (case-insensitive). Look it up once and call by id. Ids are the same for
   every object (one per name), so a lookup never fails for a name: a call with the id of a member the
   object lacks raises the automation error 438, as a call by name does. */
lorvane_status lorvane_object_member_id(lorvane_object* object, const char* name, lorvane_member_id* id);
lorvane_status lorvane_object_member_id_utf16(lorvane_object* object, const lorvane_char* name,
                                              uint32_t length, lorvane_member_id* id);

/* What the object declares for a member, without calling it: *kinds receives the mask of
   LORVANE_INVOKE_* kinds declared under its name (0: the object has no such member;
   LORVANE_MEMBER_KINDS_UNKNOWN: the object does not describe its members, only a call can tell);
   *params and *required (either may be NULL) the declared parameters, and how many are required, of
   the property get, else of the method, else of the first declaration. */
#define LORVANE_MEMBER_KINDS_UNKNOWN 0x80
lorvane_status lorvane_object_member_kinds(lorvane_object* object, lorvane_member_id member, uint32_t* kinds,
                                           uint32_t* params, uint32_t* required);

/* Calls a member. args: the positional arguments in call order (for a property put the assigned value
   last); an argument slot is passed by value unless it carries LORVANE_VT_BYREF: with LORVANE_VT_VARIANT
   it is an untyped variable, with a type (LORVANE_VT_LONG, LORVANE_VT_STRING, LORVANE_VT_ARRAY |
   LORVANE_VT_VARIANT, ...) a variable declared with that type, which keeps its type whatever the member
   assigns. An omitted optional argument is a slot set by lorvane_variant_set_missing or left out at the
   end. names/named_args: named arguments (UTF-8 parameter names), named_count of them. result (may be
   NULL) is cleared and receives the member's value. An automation error gives LORVANE_E_EXCEPTION.
   An array the client holds locked stays where it is: a result variant holding one is refused
   (LORVANE_E_ARRAYISLOCKED) before the call, and a by-reference slot whose variable holds one may be read
   but not reassigned (a member that assigns it fails with the automation error 10). Values nested more
   than 200 deep (arrays in arrays, references into them) are refused with LORVANE_E_BADVARTYPE.
   A safe array in a by-reference variable that the member leaves alone stays the caller's very array; so
   does one whose elements the member changes (element type and bounds kept) when it was passed unchanged
   before on this thread: the changed elements are written into it. Otherwise an array the member changed
   is replaced (the old one freed, the variable given a new one). */
lorvane_status lorvane_object_invoke(lorvane_object* object, lorvane_member_id member, int kind,
                                     lorvane_variant* args, uint32_t arg_count, const char* const* names,
                                     lorvane_variant* named_args, uint32_t named_count,
                                     lorvane_variant* result);
/* The same by member name (looked up on every call). */
lorvane_status lorvane_object_invoke_name(lorvane_object* object, const char* member, int kind,
                                          lorvane_variant* args, uint32_t arg_count, lorvane_variant* result);

/* ---- events -------------------------------------------------------------------------------------------- */

/* Called synchronously when the object raises an event; args are the event's arguments (by reference). */
typedef void (*lorvane_event_callback)(void* context, const char* event_name, lorvane_variant* args,
                                       uint32_t arg_count);

/* Subscribes callback to the object's events (conf_lorvane's LangModeChanged); LORVANE_E_NOINTERFACE for
   an object that raises none. The cookie ends the subscription; so does the client's last release of
   the handle (the object may live on, shared, but the callback is not called any more). An event
   handler that calls back into the object so that events nest more than 200 deep (or that leaves too
   little stack) gets the automation error 28 "Out of stack space" from the call that would raise the
   next one, instead of overflowing the stack. */
lorvane_status lorvane_object_connect(lorvane_object* object, lorvane_event_callback callback, void* context,
                                      uint64_t* cookie);
/* LORVANE_E_NOCONNECTION for an unknown cookie. */
lorvane_status lorvane_object_disconnect(lorvane_object* object, uint64_t cookie);

/* ---- cross-tables -------------------------------------------------------------------------------------- */

/* One option of lorvane_crosstab: a key and its value, both UTF-8. */
typedef struct lorvane_option {
  const char* key;
  const char* value;
} lorvane_option;

/* The cross-table loader of `lorvane crosstab`: the rows of the CSV or TSV file `input` ("-": standard
   input) loaded into a new md_report, with the exact subtotals of its parent keys; when `output` is not
   NULL the report is rendered by Visualize onto a new workbook and saved there as .xlsx (an existing file
   is replaced only when the save succeeds). *report (report may be NULL) receives the report.
   Options, by key (later versions add keys; a key this version does not know gives LORVANE_E_INVALIDARG
   naming it, as does a bad value):
     x, y               the axis columns, outermost first, comma-separated ("region, product")
     value              the value column           count      "1": count the rows instead
     op                 "add" (default), "replace", "keep"
     subtotals          "none" (default), "x", "y", "both"
     names              the coordinate names shown, X then Y, comma-separated
     total_label        the subtotal label ("Total")
     title              a heading line (repeat the key for more lines)
     format             "PATTERN=FORMAT" for the cells a pattern selects (repeatable)
     number_format      of the whole value block   params     Visualize's parameter string
     readable_headings  "1" (default) or "0"       sheet      the rendered sheet's name
     delimiter          one character (default: a tab for .tsv and .tab, else a comma)
     header             "1" (default), or "0": the columns are named "1", "2", ...
   Bad rows or options (an unknown column, a text where a number belongs) give LORVANE_E_EXCEPTION with
   the loader's automation error (number 0x80040001, source "lorvane.crosstab", the file and line named). */
lorvane_status lorvane_crosstab(const char* input, const lorvane_option* options, uint32_t option_count,
                                const char* output, lorvane_object** report);

/* ---- in-process server entry points ----------------------------------------------------------------------
 */

typedef struct lorvane_guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} lorvane_guid;

typedef struct lorvane_class_factory lorvane_class_factory;

/* Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); LORVANE_E_INVALIDARG otherwise. */
lorvane_status lorvane_guid_parse(const char* text, lorvane_guid* out);

/* Writes the registration of every class (include/lorvane/class_ids.h) into the registry file (the file
   LORVANE_REGISTRY names, else the per-user default): below HKEY_CLASSES_ROOT the ProgID and the
   version-dependent ProgID with their CLSID, and CLSID\{id} with the class name, InprocServer32 (this
   library's path, ThreadingModel "Apartment"), ProgID and VersionIndependentProgID. Every other key of the
   file is kept; the file is replaced atomically. LORVANE_E_FAIL when the file cannot be read, parsed or
   written (the file is then left as it was). */
lorvane_status DllRegisterServer(void);
/* Removes exactly the keys DllRegisterServer writes. */
lorvane_status DllUnregisterServer(void);
/* The class factory of a class id. iid may be NULL or the class-factory or base interface id;
   LORVANE_E_CLASSNOTAVAILABLE for an unknown class id. *out is a lorvane_class_factory*. */
lorvane_status DllGetClassObject(const lorvane_guid* clsid, const lorvane_guid* iid, void** out);
/* LORVANE_OK when no object handed out by the library, no factory and no factory lock is alive
   (the library may be unloaded), LORVANE_S_FALSE otherwise. */
lorvane_status DllCanUnloadNow(void);

/* A new instance (for a global class: the calling thread's instance). */
lorvane_status lorvane_factory_create_instance(lorvane_class_factory* factory, lorvane_object** out);
/* lock non-zero: keeps the library loaded until a matching unlock. */
lorvane_status lorvane_factory_lock_server(lorvane_class_factory* factory, int lock);
/* The factory's reference count after the call. A factory that is not a live one (released, or never
   handed out) is refused by every factory function with LORVANE_E_HANDLE (add-ref and release return it as
   a uint32_t, which is never a count). */
uint32_t lorvane_factory_add_ref(lorvane_class_factory* factory);
uint32_t lorvane_factory_release(lorvane_class_factory* factory);

#ifdef __cplusplus
}
#endif

#endif
