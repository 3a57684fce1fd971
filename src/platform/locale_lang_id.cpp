/*
 * Turns a POSIX locale name into a Windows language identifier by searching a fixed table, and
 * finds the name to look up for the process or for the system. The process name comes from
 * environment variables and the system name from configuration files. Both routes end in
 * lang_id_from_locale_name, which normalises the name and then tries ever less specific matches:
 * with modifier, with territory, language alone. Results are not cached, so each call sees the
 * environment or files as they are then.
 */
#include "platform/locale_lang_id.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lorvane::platform {

namespace {

// Names are compared byte for byte with a normalised key, so an entry must have a lower-case
// language, an upper-case territory and a lower-case modifier, or find_exact cannot reach it.
struct LocaleEntry {
  std::string_view name;  // language_TERRITORY[@modifier], or a bare language for the neutral forms
  // The low ten bits are the primary language and the bits above them the sublanguage: 1031
  // (0x407) and 2055 (0x807) share 0x07, German.
  uint16_t lang_id;
};

// The first entry of each language doubles as its fallback for unknown territories, so each language's
// main territory comes first.
constexpr LocaleEntry kLocales[] = {
    {"af_ZA", 1078},       {"am_ET", 1118},  {"ar_SA", 1025},          {"ar_IQ", 2049},  {"ar_EG", 3073},
    {"ar_LY", 4097},       {"ar_DZ", 5121},  {"ar_MA", 6145},          {"ar_TN", 7169},  {"ar_OM", 8193},
    {"ar_YE", 9217},       {"ar_SY", 10241}, {"ar_JO", 11265},         {"ar_LB", 12289}, {"ar_KW", 13313},
    {"ar_AE", 14337},      {"ar_BH", 15361}, {"ar_QA", 16385},         {"as_IN", 1101},  {"az_AZ", 1068},
    {"ba_RU", 1133},       {"be_BY", 1059},  {"bg_BG", 1026},          {"bn_IN", 1093},  {"bn_BD", 2117},
    {"bs_BA", 5146},       {"ca_ES", 1027},  {"cs_CZ", 1029},          {"cy_GB", 1106},  {"da_DK", 1030},
    {"de_DE", 1031},       {"de_CH", 2055},  {"de_AT", 3079},          {"de_LU", 4103},  {"de_LI", 5127},
    {"el_GR", 1032},       {"en_US", 1033},  {"en_GB", 2057},          {"en_AU", 3081},  {"en_CA", 4105},
    {"en_NZ", 5129},       {"en_IE", 6153},  {"en_ZA", 7177},          {"en_JM", 8201},  {"en_029", 9225},
    {"en_BZ", 10249},      {"en_TT", 11273}, {"en_ZW", 12297},         {"en_PH", 13321}, {"en_IN", 16393},
    {"en_MY", 17417},      {"en_SG", 18441}, {"es_ES", 3082},          {"es_MX", 2058},  {"es_GT", 4106},
    {"es_CR", 5130},       {"es_PA", 6154},  {"es_DO", 7178},          {"es_VE", 8202},  {"es_CO", 9226},
    {"es_PE", 10250},      {"es_AR", 11274}, {"es_EC", 12298},         {"es_CL", 13322}, {"es_UY", 14346},
    {"es_PY", 15370},      {"es_BO", 16394}, {"es_SV", 17418},         {"es_HN", 18442}, {"es_NI", 19466},
    {"es_PR", 20490},      {"es_US", 21514}, {"et_EE", 1061},          {"eu_ES", 1069},  {"fa_IR", 1065},
    {"fi_FI", 1035},       {"fil_PH", 1124}, {"fo_FO", 1080},          {"fr_FR", 1036},  {"fr_BE", 2060},
    {"fr_CA", 3084},       {"fr_CH", 4108},  {"fr_LU", 5132},          {"fr_MC", 6156},  {"fy_NL", 1122},
    {"ga_IE", 2108},       {"gd_GB", 1169},  {"gl_ES", 1110},          {"gu_IN", 1095},  {"he_IL", 1037},
    {"hi_IN", 1081},       {"hr_HR", 1050},  {"hr_BA", 4122},          {"hu_HU", 1038},  {"hy_AM", 1067},
    {"id_ID", 1057},       {"is_IS", 1039},  {"it_IT", 1040},          {"it_CH", 2064},  {"ja_JP", 1041},
    {"ka_GE", 1079},       {"kk_KZ", 1087},  {"km_KH", 1107},          {"kn_IN", 1099},  {"ko_KR", 1042},
    {"ky_KG", 1088},       {"lb_LU", 1134},  {"lo_LA", 1108},          {"lt_LT", 1063},  {"lv_LV", 1062},
    {"mk_MK", 1071},       {"ml_IN", 1100},  {"mn_MN", 1104},          {"mr_IN", 1102},  {"ms_MY", 1086},
    {"ms_BN", 2110},       {"mt_MT", 1082},  {"nb_NO", 1044},          {"ne_NP", 1121},  {"nl_NL", 1043},
    {"nl_BE", 2067},       {"nn_NO", 2068},  {"no_NO", 1044},          {"pa_IN", 1094},  {"pl_PL", 1045},
    {"ps_AF", 1123},       {"pt_BR", 1046},  {"pt_PT", 2070},          {"rm_CH", 1047},  {"ro_RO", 1048},
    {"ru_RU", 1049},       {"ru_MD", 2073},  {"rw_RW", 1159},          {"sa_IN", 1103},  {"se_NO", 1083},
    {"si_LK", 1115},       {"sk_SK", 1051},  {"sl_SI", 1060},          {"sq_AL", 1052},  {"sr_RS", 10266},
    {"sr_RS@latin", 9242}, {"sr_ME", 12314}, {"sr_ME@latin", 11290},   {"sv_SE", 1053},  {"sv_FI", 2077},
    {"sw_KE", 1089},       {"ta_IN", 1097},  {"te_IN", 1098},          {"tg_TJ", 1064},  {"th_TH", 1054},
    {"tk_TM", 1090},       {"tr_TR", 1055},  {"tt_RU", 1092},          {"ug_CN", 1152},  {"uk_UA", 1058},
    {"ur_PK", 1056},       {"uz_UZ", 1091},  {"uz_UZ@cyrillic", 2115}, {"vi_VN", 1066},  {"wo_SN", 1160},
    {"xh_ZA", 1076},       {"yo_NG", 1130},  {"zh_CN", 2052},          {"zh_TW", 1028},  {"zh_HK", 3076},
    {"zh_SG", 4100},       {"zh_MO", 5124},  {"zu_ZA", 1077},
};

// Works on ASCII only and does not consult the C library's current locale, so the lookup keys come
// out the same whatever setlocale was given.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The modifier is part of the match: "sr_RS" finds 10266 and does not stop at "sr_RS@latin".
std::optional<uint16_t> find_exact(std::string_view key) {
  for (const LocaleEntry& e : kLocales) {
    if (e.name == key) return e.lang_id;
  }
  return std::nullopt;
}

// Compares the whole part before "_", so "fi" finds fi_FI and not fil_PH. The table order decides
// the result: "de" gives 1031 because de_DE precedes the other German entries.
std::optional<uint16_t> find_language(std::string_view language) {
  for (const LocaleEntry& e : kLocales) {
    std::string_view n = e.name;
    size_t sep = n.find('_');
    if (n.substr(0, sep) == language) return e.lang_id;
  }
  return std::nullopt;
}

// Carriage returns count as blanks here, so a configuration file with CRLF line ends reads the
// same as one with LF.
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// An unset variable and an empty one both come back as "", since getenv's null must not reach the
// string constructor.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

// The modifier is cut off before the codeset because it comes last in a name. "sr_RS.UTF-8@latin"
// splits into "sr_RS.UTF-8" and "latin", then loses ".UTF-8", and the key "sr_RS@latin" gives
// 9242.
uint16_t lang_id_from_locale_name(std::string_view locale_name) {
  std::string_view name = locale_name;
  std::string_view modifier;
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  // Tested after the cuts, so that "C.UTF-8" is recognised too. The comparison is case-sensitive.
  if (name.empty() || name == "C" || name == "POSIX") return kLangIdEnglishUS;

  // A hyphen is accepted as separator as well: "en-gb" becomes the key "en_GB" and gives 2057.
  size_t sep = name.find_first_of("_-");
  std::string language;
  for (char c : name.substr(0, sep)) language += lower(c);
  std::string territory;
  if (sep != std::string_view::npos) {
    for (char c : name.substr(sep + 1)) territory += upper(c);
  }
  if (!territory.empty()) {
    std::string key = language + "_" + territory;
    // A modifier the table does not list is no error: "de_DE@euro" misses here and the plain key
    // "de_DE" then gives 1031.
    if (!modifier.empty()) {
      std::string with_modifier = key + "@";
      for (char c : modifier) with_modifier += lower(c);
      if (auto id = find_exact(with_modifier)) return *id;
    }
    if (auto id = find_exact(key)) return *id;
  }
  // Reached without a territory or with an unlisted one. The modifier plays no part here, so
  // "sr@latin" gives the first Serbian entry, 10266.
  if (auto id = find_language(language)) return *id;
  return kLangIdUnknownLocale;
}

std::string messages_locale_name() {
  // The order is the precedence POSIX gives these variables, and an empty one counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = env(var);
    if (!v.empty()) return v;
  }
  return {};
}

uint16_t user_default_lang_id() {
  return lang_id_from_locale_name(messages_locale_name());
}

uint32_t thread_locale_id() {
  // A locale identifier is the LangID with the sort identifier (0, the default order) above it.
  return user_default_lang_id();
}

// Precedence goes by variable, not by line order: LANG=de_DE followed by LC_MESSAGES="en_GB.UTF-8"
// yields en_GB.UTF-8. When one variable is assigned repeatedly, its last non-empty value wins.
std::optional<std::string> locale_from_config(std::string_view config_text) {
  std::optional<std::string> found[3];  // LC_ALL, LC_MESSAGES, LANG
  std::istringstream in{std::string(config_text)};
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Seven is the length of "export ". The second trim allows more blanks before the name, and it
    // builds a new string before t is overwritten, so the view into t stays valid long enough.
    if (t.rfind("export ", 0) == 0) t = trim(std::string_view(t).substr(7));
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trim(std::string_view(t).substr(0, eq));
    std::string value = trim(std::string_view(t).substr(eq + 1));
    // The length check keeps a lone quote character from serving as both the opening and the
    // closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // An empty assignment is passed over, so "LC_ALL=" does not hide a LANG set in the same file.
    if (value.empty()) continue;
    if (name == "LC_ALL") found[0] = value;
    if (name == "LC_MESSAGES") found[1] = value;
    if (name == "LANG") found[2] = value;
  }
  for (auto& f : found) {
    if (f) return f;
  }
  return std::nullopt;
}

uint16_t system_default_lang_id() {
  // A file that opens but names no locale does not end the search; the next path is still tried.
  for (const char* path : {"/etc/default/locale", "/etc/locale.conf"}) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    if (auto name = locale_from_config(text.str())) return lang_id_from_locale_name(*name);
  }
  return kLangIdEnglishUS;
}

}  // namespace lorvane::platform
