/* An automation client that knows the library only as a file: it loads liblorvane.so with dlopen,
 * registers it, finds md_report's class id by ProgID in the registry file, creates a report through the
 * class object, sets and reads a value, provokes a report error, receives LangModeChanged, releases
 * everything, sees that the library may be unloaded, unregisters it and unloads it.
 *
 *   client <path of liblorvane.so> <registry file>   (LORVANE_REGISTRY names the same file)
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lorvane/lorvane.h"

/* Raised by CHECK, which lets the run go on; main turns a count above zero into exit code 1 at the
   end. */
static int failures = 0;
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)
/* For steps that the later ones depend on. It returns 1 from the enclosing function, so it fits
   only functions that return int, and it skips the cleanup that would have followed. */
#define REQUIRE(cond) \
  do {                \
    if (!(cond)) {    \
      CHECK(cond);    \
      return 1;       \
    }                 \
  } while (0)

/* Set by main before the first LOAD, since sym looks names up in it. */
static void* library;
/* Ends the program on a missing name, so a pointer obtained through LOAD can be called without a
   null test. */
static void* sym(const char* name) {
  void* p = dlsym(library, name);
  if (!p) {
    fprintf(stderr, "missing symbol %s\n", name);
    exit(1);
  }
  return p;
}
/* LOAD(DllCanUnloadNow) declares a local DllCanUnloadNow_ of type DllCanUnloadNow_fn. The trailing
   underscore keeps it apart from the function that the header declares, which this program must
   not link to. */
#define LOAD(name) name##_fn name##_ = (name##_fn)sym(#name)

/* These types repeat the library's signatures by hand. The cast from void* in LOAD hides any
   mismatch from the compiler, so a changed signature in the library has to be changed here as
   well. */
typedef lorvane_status (*DllRegisterServer_fn)(void);
typedef lorvane_status (*DllUnregisterServer_fn)(void);
typedef lorvane_status (*DllGetClassObject_fn)(const lorvane_guid*, const lorvane_guid*, void**);
typedef lorvane_status (*DllCanUnloadNow_fn)(void);
typedef lorvane_status (*lorvane_factory_create_instance_fn)(lorvane_class_factory*, lorvane_object**);
typedef uint32_t (*lorvane_factory_release_fn)(lorvane_class_factory*);
typedef uint32_t (*lorvane_object_release_fn)(lorvane_object*);
typedef lorvane_status (*lorvane_create_object_fn)(const char*, lorvane_object**);
typedef lorvane_status (*lorvane_object_member_id_fn)(lorvane_object*, const char*, lorvane_member_id*);
typedef lorvane_status (*lorvane_object_invoke_fn)(lorvane_object*, lorvane_member_id, int, lorvane_variant*,
                                                   uint32_t, const char* const*, lorvane_variant*, uint32_t,
                                                   lorvane_variant*);
typedef lorvane_status (*lorvane_object_connect_fn)(lorvane_object*, lorvane_event_callback, void*,
                                                    uint64_t*);
typedef lorvane_status (*lorvane_object_disconnect_fn)(lorvane_object*, uint64_t);
typedef lorvane_status (*lorvane_safearray_create_fn)(lorvane_vartype, uint32_t, const lorvane_array_bound*,
                                                      lorvane_safearray**);
typedef lorvane_status (*lorvane_safearray_put_element_fn)(lorvane_safearray*, const int32_t*, const void*);
typedef lorvane_status (*lorvane_variant_clear_fn)(lorvane_variant*);
typedef lorvane_string (*lorvane_string_from_utf8_fn)(const char*);
typedef void (*lorvane_string_free_fn)(lorvane_string);
typedef size_t (*lorvane_string_to_utf8_fn)(lorvane_string, char*, size_t);
typedef lorvane_status (*lorvane_last_error_fn)(lorvane_error*);
typedef void (*lorvane_error_clear_fn)(lorvane_error*);

/* Returns the whole file as a zero-terminated block that the caller frees, or NULL if it can't be
   opened. */
static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)n + 1);
  /* A short read yields an empty text, so the searches that follow find nothing instead of reading
     unset bytes. */
  if (fread(text, 1, (size_t)n, f) != (size_t)n) n = 0;
  text[n] = 0;
  fclose(f);
  return text;
}

/* The default value of a key in a registry file written in UTF-8: the line after "[key]". */
static int default_value(const char* text, const char* key, char* out, size_t size) {
  char header[256];
  /* The search text runs over the line break, so a key is found only if its default value is the
     very next line. */
  snprintf(header, sizeof header, "[%s]\n@=\"", key);
  const char* p = strstr(text, header);
  if (!p) return 0;
  p += strlen(header);
  const char* end = strchr(p, '"');
  /* The value and its closing zero must both fit: a buffer of 64 takes at most 63 characters, and
     a class id in braces has 38. */
  if (!end || (size_t)(end - p) >= size) return 0;
  memcpy(out, p, (size_t)(end - p));
  out[end - p] = 0;
  return 1;
}

static int parse_guid(const char* s, lorvane_guid* g) {
  unsigned d1, d2, d3, b[8];
  /* Eleven conversions are needed: three for the leading groups and eight for single bytes, two of
     them in the fourth group and six in the last. They go to unsigned variables first because %x
     stores an unsigned int. With fewer matches, g is left untouched. */
  if (sscanf(s, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
             &b[5], &b[6], &b[7]) != 11)
    return 0;
  g->data1 = d1;
  g->data2 = (uint16_t)d2;
  g->data3 = (uint16_t)d3;
  for (int i = 0; i < 8; ++i) g->data4[i] = (uint8_t)b[i];
  return 1;
}

static int events_seen = 0;
/* Counts through the context pointer, which main sets to events_seen at connect time, so the test
   also shows that the context is passed back. Events with other names are ignored. */
static void on_event(void* context, const char* name, lorvane_variant* args, uint32_t count) {
  (void)args;
  (void)count;
  if (strcmp(name, "LangModeChanged") == 0) ++*(int*)context;
}

/* A key that doesn't belong to the library; it must still be in the file, byte for byte, after
   registering and after unregistering. */
static const char kOtherKey[] = "[HKEY_CURRENT_USER\\Software\\other]\n\"kept\"=\"yes\"\n";

int main(int argc, char** argv) {
  REQUIRE(argc == 3);
  const char* registry = argv[2];
  FILE* f = fopen(registry, "wb");
  REQUIRE(f);
  /* The file starts with just the foreign key, and "wb" drops whatever an earlier run left in it. */
  fprintf(f, "Windows Registry Editor Version 5.00\n\n%s", kOtherKey);
  fclose(f);

  /* RTLD_NOW makes unresolved symbols fail here and not at some later call; RTLD_LOCAL keeps the
     library's symbols out of the global scope, so they are reached through dlsym. */
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) fprintf(stderr, "dlopen: %s\n", dlerror());
  REQUIRE(library);
  LOAD(DllRegisterServer);
  LOAD(DllUnregisterServer);
  LOAD(DllGetClassObject);
  LOAD(DllCanUnloadNow);
  LOAD(lorvane_factory_create_instance);
  LOAD(lorvane_factory_release);
  LOAD(lorvane_object_release);
  LOAD(lorvane_create_object);
  LOAD(lorvane_object_member_id);
  LOAD(lorvane_object_invoke);
  LOAD(lorvane_object_connect);
  LOAD(lorvane_object_disconnect);
  LOAD(lorvane_safearray_create);
  LOAD(lorvane_safearray_put_element);
  LOAD(lorvane_variant_clear);
  LOAD(lorvane_string_from_utf8);
  LOAD(lorvane_string_free);
  LOAD(lorvane_string_to_utf8);
  LOAD(lorvane_last_error);
  LOAD(lorvane_error_clear);

  /* Registration, and the class id found by ProgID in the registry file. */
  REQUIRE(DllRegisterServer_() == LORVANE_OK);
  char* text = read_file(registry);
  REQUIRE(text);
  CHECK(strstr(text, kOtherKey) != NULL);
  char clsid_text[64], server[PATH_MAX + 1], threading[PATH_MAX + 64];
  REQUIRE(
      default_value(text, "HKEY_CLASSES_ROOT\\lorvane_1_1.md_report\\CLSID", clsid_text, sizeof clsid_text));
  char key[256];
  /* Second step of the lookup: the ProgID gave the class id, and the class id's key gives the path
     of the library. */
  snprintf(key, sizeof key, "HKEY_CLASSES_ROOT\\CLSID\\%s\\InprocServer32", clsid_text);
  REQUIRE(default_value(text, key, server, sizeof server));
  char resolved[PATH_MAX];
  /* The path given on the command line may be relative or a link, so it is resolved before it is
     compared with the registered one. */
  REQUIRE(realpath(argv[1], resolved));
  CHECK(strcmp(server, resolved) == 0);
  /* Expects the threading model on the line right after the path, under the same key. */
  snprintf(threading, sizeof threading, "@=\"%s\"\n\"ThreadingModel\"=\"Apartment\"", server);
  CHECK(strstr(text, threading) != NULL);
  free(text);
  lorvane_guid clsid;
  REQUIRE(parse_guid(clsid_text, &clsid));

  /* A report from the class object. */
  void* raw = NULL;
  REQUIRE(DllGetClassObject_(&clsid, NULL, &raw) == LORVANE_OK);
  lorvane_class_factory* factory = raw;
  lorvane_object* report = NULL;
  REQUIRE(lorvane_factory_create_instance_(factory, &report) == LORVANE_OK);
  /* The report doesn't need its factory any more. From here the report alone must keep the library
     in use, which the next check confirms. */
  lorvane_factory_release_(factory);
  CHECK(DllCanUnloadNow_() == LORVANE_S_FALSE);

  lorvane_member_id set_map, set_value, get_value;
  REQUIRE(lorvane_object_member_id_(report, "SetCoordMap", &set_map) == LORVANE_OK);
  REQUIRE(lorvane_object_member_id_(report, "SetValue", &set_value) == LORVANE_OK);
  /* The lower-case spelling is deliberate: member names are found whatever their case. */
  REQUIRE(lorvane_object_member_id_(report, "getvalue", &get_value) == LORVANE_OK);

  const char* map_items[] = {"x1", "y1"};
  /* Lower bound 1 and two elements, so valid indexes are 1 and 2. Both the map and the coordinate
     vector use it. */
  lorvane_array_bound bound = {1, 2};
  lorvane_variant map = {0};
  map.vt = LORVANE_VT_ARRAY | LORVANE_VT_STRING;
  REQUIRE(lorvane_safearray_create_(LORVANE_VT_STRING, 1, &bound, &map.value.array) == LORVANE_OK);
  for (int32_t i = 1; i <= 2; ++i) {
    lorvane_string s = lorvane_string_from_utf8_(map_items[i - 1]);
    REQUIRE(lorvane_safearray_put_element_(map.value.array, &i, &s) == LORVANE_OK);
    /* Freed in each pass, so the array must hold its own copy of the text. */
    lorvane_string_free_(s);
  }
  REQUIRE(lorvane_object_invoke_(report, set_map, LORVANE_INVOKE_METHOD, &map, 1, NULL, NULL, 0, NULL) ==
          LORVANE_OK);
  lorvane_variant_clear_(&map);

  /* One argument array serves the calls that follow: the coordinate vector first, then the value
     or an omitted argument, then the flag. The count passed to each call decides how many are
     read. */
  lorvane_variant args[3] = {{0}};
  args[0].vt = LORVANE_VT_ARRAY | LORVANE_VT_VARIANT;
  REQUIRE(lorvane_safearray_create_(LORVANE_VT_VARIANT, 1, &bound, &args[0].value.array) == LORVANE_OK);
  const char* cv_items[] = {"North", "March"};
  for (int32_t i = 1; i <= 2; ++i) {
    lorvane_variant item = {0};
    item.vt = LORVANE_VT_STRING;
    item.value.string = lorvane_string_from_utf8_(cv_items[i - 1]);
    /* The elements are variants here, so the pointer is to the whole variant, not to the string as
       in the map above. */
    REQUIRE(lorvane_safearray_put_element_(args[0].value.array, &i, &item) == LORVANE_OK);
    lorvane_variant_clear_(&item);
  }
  args[1].vt = LORVANE_VT_DOUBLE;
  args[1].value.double_value = 42.5;
  REQUIRE(lorvane_object_invoke_(report, set_value, LORVANE_INVOKE_METHOD, args, 2, NULL, NULL, 0, NULL) ==
          LORVANE_OK);
  lorvane_variant result = {0};
  /* Only args[0] is passed; the 42.5 still in args[1] lies outside the count, so the result can
     come only from the report. */
  REQUIRE(lorvane_object_invoke_(report, get_value, LORVANE_INVOKE_METHOD, args, 1, NULL, NULL, 0, &result) ==
          LORVANE_OK);
  /* Comparing exactly is sound because 42.5 has an exact binary form. */
  CHECK(result.vt == LORVANE_VT_DOUBLE && result.value.double_value == 42.5);
  lorvane_variant_clear_(&result);

  /* GetValue(cv, , True) of a value never set: a report error with its number, source and description. */
  lorvane_safearray* cv = args[0].value.array;
  int32_t first = 1;
  lorvane_variant other = {0};
  other.vt = LORVANE_VT_STRING;
  other.value.string = lorvane_string_from_utf8_("South");
  REQUIRE(lorvane_safearray_put_element_(cv, &first, &other) == LORVANE_OK);
  lorvane_variant_clear_(&other);
  /* An error variant with this code is how automation marks an omitted argument. */
  args[1].vt = LORVANE_VT_ERROR;
  args[1].value.error = LORVANE_MISSING_SCODE;
  args[2].vt = LORVANE_VT_BOOLEAN;
  /* True is -1 in an automation Boolean, with all bits set. */
  args[2].value.boolean = -1;
  CHECK(lorvane_object_invoke_(report, get_value, LORVANE_INVOKE_METHOD, args, 3, NULL, NULL, 0, &result) ==
        LORVANE_E_EXCEPTION);
  lorvane_error error;
  REQUIRE(lorvane_last_error_(&error) == LORVANE_OK);
  char source[64], description[512];
  lorvane_string_to_utf8_(error.source, source, sizeof source);
  lorvane_string_to_utf8_(error.description, description, sizeof description);
  printf("error %d (0x%08X) from %s: %s\n", (int)error.number, (unsigned)error.number, source, description);
  CHECK(strcmp(source, "md_report") == 0);
  CHECK(error.number < 0); /* an object-defined number */
  CHECK(strlen(description) > 0);
  /* The texts were copied into local buffers first, as the error's strings are not to be used
     after this. */
  lorvane_error_clear_(&error);
  /* Clears the vector, and cv with it; the other two arguments hold plain values that own nothing. */
  lorvane_variant_clear_(&args[0]);

  /* LangModeChanged from the shared configuration. */
  lorvane_object* conf = NULL;
  REQUIRE(lorvane_create_object_("lorvane_1_1.conf_lorvane", &conf) == LORVANE_OK);
  lorvane_member_id cam_id, set_mode;
  REQUIRE(lorvane_object_member_id_(conf, "cam", &cam_id) == LORVANE_OK);
  REQUIRE(lorvane_object_member_id_(conf, "LangMode_set", &set_mode) == LORVANE_OK);
  lorvane_variant cam = {0};
  REQUIRE(lorvane_object_invoke_(conf, cam_id, LORVANE_INVOKE_GET, NULL, 0, NULL, NULL, 0, &cam) ==
          LORVANE_OK);
  REQUIRE(cam.vt == LORVANE_VT_OBJECT && cam.value.object);
  uint64_t cookie = 0;
  /* The events come from the object that cam returns, not from conf, though it is a call on conf
     that raises them. */
  REQUIRE(lorvane_object_connect_(cam.value.object, on_event, &events_seen, &cookie) == LORVANE_OK);
  lorvane_variant mode = {0};
  mode.vt = LORVANE_VT_LONG;
  mode.value.long_value = 1;
  lorvane_variant chained = {0};
  REQUIRE(lorvane_object_invoke_(conf, set_mode, LORVANE_INVOKE_METHOD, &mode, 1, NULL, NULL, 0, &chained) ==
          LORVANE_OK);
  CHECK(events_seen == 1);
  /* The returned value may hold a reference, which would keep the library in use at the checks
     below. */
  lorvane_variant_clear_(&chained);
  /* Once disconnected, the same call must leave the count at 1. */
  REQUIRE(lorvane_object_disconnect_(cam.value.object, cookie) == LORVANE_OK);
  REQUIRE(lorvane_object_invoke_(conf, set_mode, LORVANE_INVOKE_METHOD, &mode, 1, NULL, NULL, 0, NULL) ==
          LORVANE_OK);
  CHECK(events_seen == 1);

  /* Everything released: the library may go. */
  lorvane_variant_clear_(&cam);
  lorvane_object_release_(conf);
  /* The report is still alive here, so the answer must be no; it turns to yes only when the report
     is released. */
  CHECK(DllCanUnloadNow_() == LORVANE_S_FALSE);
  lorvane_object_release_(report);
  CHECK(DllCanUnloadNow_() == LORVANE_OK);

  REQUIRE(DllUnregisterServer_() == LORVANE_OK);
  text = read_file(registry);
  REQUIRE(text);
  CHECK(strstr(text, "lorvane_1_1") == NULL);
  CHECK(strstr(text, kOtherKey) != NULL);
  free(text);
  /* Comes last because every pointer fetched by LOAD is invalid once the library is unloaded. */
  CHECK(dlclose(library) == 0);

  if (failures) return 1;
  printf("ok\n");
  return 0;
}
