#include "platform/registry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <type_traits>

#include "platform/registry_file.h"

namespace lorvane::platform {

namespace {

constexpr StringView kHeader = u"Windows Registry Editor Version 5.00";

struct RootAlias {
  StringView abbreviation;
  StringView full;
};
constexpr RootAlias kRootAliases[] = {{u"HKCR", u"HKEY_CLASSES_ROOT"},
                                      {u"HKCU", u"HKEY_CURRENT_USER"},
                                      {u"HKLM", u"HKEY_LOCAL_MACHINE"},
                                      {u"HKU", u"HKEY_USERS"},
                                      {u"HKCC", u"HKEY_CURRENT_CONFIG"}};

// The comparison form of a key path: root by its full name, case folded, no trailing backslash.
String path_key(StringView path) {
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  size_t sep = path.find(u'\\');
  String root = registry_name_key(path.substr(0, sep));
  String out = root;
  for (const RootAlias& a : kRootAliases) {
    if (root == registry_name_key(a.abbreviation)) out = registry_name_key(a.full);
  }
  if (sep != StringView::npos) out += registry_name_key(path.substr(sep));
  return out;
}

bool within(const String& key, const String& tree) {
  return key == tree ||
         (key.size() > tree.size() && key.compare(0, tree.size(), tree) == 0 && key[tree.size()] == u'\\');
}

StringView trim(StringView s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
    s.remove_suffix(1);
  return s;
}

// The key path of a key line ("[path]" or "[-path]"), or nothing for any other line.
std::optional<StringView> key_line_path(StringView line) {
  StringView t = trim(line);
  if (t.size() < 2 || t.front() != u'[' || t.back() != u']') return std::nullopt;
  t = t.substr(1, t.size() - 2);
  if (!t.empty() && t.front() == u'-') t.remove_prefix(1);
  return t;
}

String reg_quoted(StringView text) {
  String out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  out += u'"';
  return out;
}

enum class Encoding { Utf8, Utf8Bom, Utf16 };

String decode(const std::string& bytes, Encoding& encoding) {
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    encoding = Encoding::Utf16;
    String text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8));
    return text;
  }
  if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
      uint8_t(bytes[2]) == 0xBF) {
    encoding = Encoding::Utf8Bom;
    return utf16(std::string_view(bytes).substr(3));
  }
  encoding = Encoding::Utf8;
  return utf16(bytes);
}

std::string encode(const String& text, Encoding encoding) {
  if (encoding == Encoding::Utf16) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out += char(c & 0xFF);
      out += char(c >> 8);
    }
    return out;
  }
  std::string out = encoding == Encoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
  return out + utf8(text);
}

std::string errno_text(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes bytes to a new file beside path and renames it over path.
std::string replace_file(const std::string& path, const std::string& bytes, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return errno_text("cannot create a temporary file beside", path);
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  std::string error;
  if (!ok) error = errno_text("cannot write", temp);
  if (ok && ::fchmod(fd, mode) != 0) ok = false, error = errno_text("cannot set the mode of", temp);
  if (ok && ::fsync(fd) != 0) ok = false, error = errno_text("cannot flush", temp);
  if (::close(fd) != 0 && ok) ok = false, error = errno_text("cannot close", temp);
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, error = errno_text("cannot replace", path);
  if (!ok) ::unlink(temp.c_str());
  return error;
}

// The text with the blocks of the removed trees taken out (a key line starts a block that runs to the next
// key line) and the added keys appended, in the text's own units: `units` turns a text into them.
template <class Text, class Units>
Text edited(const Text& text, const std::vector<String>& trees, const std::vector<RegistryKeyWrite>& add,
            Units units) {
  using Unit = typename Text::value_type;
  const Unit lf = Unit('\n'), cr = Unit('\r');
  const Text newline = text.find(Text{cr, lf}) != Text::npos ? Text{cr, lf} : Text{lf};
  Text out;
  bool dropping = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find(lf, start);
    size_t end = nl == Text::npos ? text.size() : nl + 1;
    const Text line = text.substr(start, end - start);
    String decoded;
    if constexpr (std::is_same_v<Text, String>)
      decoded = line;
    else
      decoded = utf16(line);
    if (auto key = key_line_path(decoded)) {
      String k = path_key(*key);
      bool drop = false;
      for (const String& t : trees) drop = drop || within(k, t);
      // The blank line written before an added key goes with it; blank lines of the file's own stay.
      if (drop && !dropping) {
        if (out.size() >= 2 && out.back() == lf && out[out.size() - 2] == lf)
          out.pop_back();
        else if (out.size() >= 3 && out.back() == lf && out[out.size() - 2] == cr &&
                 out[out.size() - 3] == lf)
          out.resize(out.size() - 2);
      }
      dropping = drop;
    }
    if (!dropping) out += line;
    start = end;
  }
  // A last line without its line end gets one; a lone CR at the very end becomes CRLF (another CR
  // after it would leave text after the line's value).
  if (!add.empty() && !out.empty() && out.back() != lf) out += out.back() == cr ? Text{lf} : newline;
  for (const RegistryKeyWrite& key : add) {
    String block = u"[" + key.path + u"]";
    String nl = newline.size() == 2 ? String(u"\r\n") : String(u"\n");
    for (const auto& [name, value] : key.values)
      block += nl + (name.empty() ? String(u"@") : reg_quoted(name)) + u"=" + reg_quoted(value);
    out += newline;
    out += units(block + nl);
  }
  return out;
}

}  // namespace

std::string edit_registry_file(const std::string& given_path, const RegistryEdit& edit) {
  if (given_path.empty()) return "no registry file path";
  namespace fs = std::filesystem;
  std::error_code ec;
  // Replace the file a symbolic link points at, not the link.
  fs::path target = given_path;
  if (fs::is_symlink(fs::symlink_status(given_path, ec))) {
    target = fs::weakly_canonical(given_path, ec);
    if (ec) return "cannot resolve " + given_path + ": " + ec.message();
  }
  ec.clear();
  std::string path = target.string();

  std::string bytes;
  bool exists = fs::exists(target, ec);
  mode_t mode = 0644;
  if (exists) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno_text("cannot read", path);
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return errno_text("cannot read", path);
    bytes = s.str();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    RegistryParseResult parsed = RegistryTree::parse(bytes);
    if (!parsed.tree)
      return path + " is not a registry file the library can read (line " + std::to_string(parsed.line) +
             ": " + parsed.error + "); it was left unchanged";
  }

  Encoding encoding = Encoding::Utf8;
  if (exists) decode(bytes, encoding);
  std::vector<String> trees;
  for (const String& t : edit.remove_trees) trees.push_back(path_key(t));

  // The text is edited in its own units (bytes of UTF-8, or UTF-16 units), so that every line kept keeps
  // its exact bytes, even those that are not valid UTF-8.
  std::string result;
  if (encoding == Encoding::Utf16) {
    String text = decode(bytes, encoding);
    result = encode(edited(text, trees, edit.add, [](const String& s) { return s; }), encoding);
    // An odd last byte is no unit of the text, and the reader passes over it; it is kept, last.
    if (bytes.size() % 2 == 1) result += bytes.back();
  } else {
    const size_t bom = encoding == Encoding::Utf8Bom ? 3 : 0;
    std::string text = exists ? bytes.substr(bom) : utf8(String(kHeader) + u"\n");
    result = bytes.substr(0, bom) + edited(text, trees, edit.add, [](const String& s) { return utf8(s); });
  }

  RegistryParseResult check = RegistryTree::parse(result);
  if (!check.tree)
    return "the edited registry would not read back (" + check.error + "); nothing was written";
  if (!exists) {
    fs::create_directories(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec);
    if (ec) return "cannot create the folder of " + path + ": " + ec.message();
  }
  return replace_file(path, result, mode);
}

}  // namespace lorvane::platform
