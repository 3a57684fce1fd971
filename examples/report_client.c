/* A C client: creates a report, stores a value, reads it back, then asks for a value that is not there
   and prints the report's error. Build: cc report_client.c $(pkg-config --cflags --libs lorvane) */
#include <stdio.h>

#include <lorvane/lorvane.h>

/* A 1-based Variant array of two texts: a coordinate vector, or a coordinate map. */
static lorvane_variant texts(const char* a, const char* b) {
  lorvane_array_bound bound = {1, 2};
  lorvane_variant v = {0};
  v.vt = LORVANE_VT_ARRAY | LORVANE_VT_VARIANT;
  lorvane_safearray_create(LORVANE_VT_VARIANT, 1, &bound, &v.value.array);
  for (int32_t i = 1; i <= 2; ++i) {
    lorvane_variant item = {0};
    lorvane_variant_set_utf8(&item, i == 1 ? a : b);
    lorvane_safearray_put_element(v.value.array, &i, &item);
    lorvane_variant_clear(&item);
  }
  return v;
}

int main(void) {
  lorvane_object* report;
  lorvane_member_id set_map, set_value, get_value;
  if (lorvane_create_object("lorvane_1_1.md_report", &report) != LORVANE_OK) return 1;
  lorvane_object_member_id(report, "SetCoordMap", &set_map);
  lorvane_object_member_id(report, "SetValue", &set_value);
  lorvane_object_member_id(report, "GetValue", &get_value);

  lorvane_variant map = texts("x1", "y1"), args[3] = {texts("North", "March")}, result = {0};
  lorvane_object_invoke(report, set_map, LORVANE_INVOKE_METHOD, &map, 1, NULL, NULL, 0, NULL);
  lorvane_variant_set_double(&args[1], 42.5);
  lorvane_object_invoke(report, set_value, LORVANE_INVOKE_METHOD, args, 2, NULL, NULL, 0, NULL);
  lorvane_object_invoke(report, get_value, LORVANE_INVOKE_METHOD, args, 1, NULL, NULL, 0, &result);
  printf("North, March: %g\n", result.value.double_value);

  /* GetValue(cv, , True) of a value never stored raises the report's error. */
  lorvane_variant_clear(&args[0]);
  args[0] = texts("South", "March");
  lorvane_variant_set_missing(&args[1]);
  lorvane_variant_set_bool(&args[2], 1);
  if (lorvane_object_invoke(report, get_value, LORVANE_INVOKE_METHOD, args, 3, NULL, NULL, 0, &result) !=
      LORVANE_OK) {
    lorvane_error e;
    char source[64], description[512];
    lorvane_last_error(&e);
    lorvane_string_to_utf8(e.source, source, sizeof source);
    lorvane_string_to_utf8(e.description, description, sizeof description);
    printf("error %d from %s: %s\n", (int)e.number, source, description);
    lorvane_error_clear(&e);
  }
  lorvane_variant_clear(&map);
  lorvane_variant_clear(&args[0]);
  lorvane_variant_clear(&result);
  lorvane_object_release(report);
  return 0;
}
