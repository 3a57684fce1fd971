/*
 * Parses a registry editor export into a tree of keys and values, and looks names up without
 * regard to case. The bytes are decoded to UTF-16 and split into lines, which are applied in
 * order, so a later line can replace or delete what an earlier one made. A key line selects the
 * node that the value lines after it write to. The first error ends the parse, and the result then
 * carries a message and no tree. Insertion, deletion and lookup must all fold names through
 * registry_name_key, or entries would not be found again.
 */
#include "platform/registry_file.h"

#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace lorvane::platform {

namespace {

struct RootName {
  StringView full;
  StringView abbreviation;
};
// The tree creates its roots in this order and root_mut uses the index found here to pick one, so
// the two must stay in step.
constexpr RootName kRoots[] = {
    {u"HKEY_CLASSES_ROOT", u"HKCR"}, {u"HKEY_CURRENT_USER", u"HKCU"},   {u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {u"HKEY_USERS", u"HKU"},         {u"HKEY_CURRENT_CONFIG", u"HKCC"},
};

constexpr StringView kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr StringView kHeader4 = u"REGEDIT4";
// Counts the levels below the root, so a path of 513 parts, root included, still passes.
constexpr size_t kMaxKeyDepth = 512;

bool is_blank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The trim helpers return views into the same text and copy nothing. Just spaces and tabs count;
// the line splitter has already removed a carriage return at the line end.
StringView trim_left(StringView s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}
StringView trim_right(StringView s) {
  size_t n = s.size();
  while (n > 0 && is_blank(s[n - 1])) --n;
  return s.substr(0, n);
}
StringView trim(StringView s) {
  return trim_right(trim_left(s));
}

// Gives -1 for anything but a hexadecimal digit; callers must test for that before using the
// result.
int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Writes the low byte first on any host. A character outside the basic plane goes out as its two
// surrogate units.
void append_utf16le(std::vector<uint8_t>& out, StringView text) {
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// The file's text: UTF-16LE after its byte-order mark, else UTF-8 (the mark optional).
std::optional<String> decode(std::string_view bytes) {
  // The casts are needed because char may be signed, and 0xFF would then compare as -1. An odd
  // byte count after this mark is the one case in which decoding returns nullopt.
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    String text;
    text.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i < bytes.size(); i += 2)
      text += static_cast<char16_t>(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8));
    return text;
  }
  if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
      uint8_t(bytes[2]) == 0xBF)
    bytes.remove_prefix(3);
  return utf16(bytes);
}

}  // namespace

// The folded form serves only as a map key. The spelling from the file is kept apart, in the
// node's name or beside the value.
String registry_name_key(StringView name) {
  return runtime::fold_case(name);
}

const RegistryNode* RegistryNode::subkey(StringView key_name) const {
  auto it = subkeys.find(registry_name_key(key_name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Each map entry pairs the name as written with the value, hence second.second. The pointer refers
// into the tree and lasts no longer than the entry.
const RegistryValue* RegistryNode::value(StringView value_name) const {
  auto it = values.find(registry_name_key(value_name));
  return it == values.end() ? nullptr : &it->second.second;
}

// Every predefined root exists from the start, even when the file never mentions it.
RegistryTree::RegistryTree() {
  for (const RootName& r : kRoots) {
    auto node = std::make_unique<RegistryNode>();
    node->name = String(r.full);
    roots_.push_back(std::move(node));
  }
}

// Takes exact full names only, whereas root_mut, used while parsing, also accepts abbreviations
// and ignores ASCII case.
const RegistryNode* RegistryTree::root(StringView full_name) const {
  for (const auto& r : roots_) {
    if (r->name == full_name) return r.get();
  }
  return nullptr;
}

RegistryNode* RegistryTree::root_mut(StringView name) {
  for (size_t i = 0; i < std::size(kRoots); ++i) {
    if (runtime::equal_ascii_ci(name, kRoots[i].full) ||
        runtime::equal_ascii_ci(name, kRoots[i].abbreviation))
      return roots_[i].get();
  }
  return nullptr;
}

// Good for one run, since run moves the tree out. The lines are views into the text given to the
// constructor, so that text must outlive the parser.
class RegistryFileParser {
 public:
  explicit RegistryFileParser(const String& text) {
    size_t start = 0;
    // The "<=" gives a text ending in a newline a last empty line, and an empty text one empty
    // line, so lines_ is never empty.
    while (start <= text.size()) {
      size_t nl = text.find(u'\n', start);
      size_t end = nl == String::npos ? text.size() : nl;
      StringView line(text.data() + start, end - start);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      lines_.push_back(line);
      if (nl == String::npos) break;
      start = nl + 1;
    }
  }

  RegistryParseResult run() {
    RegistryParseResult result;
    if (parse_all()) {
      result.tree = std::move(tree_);
    } else {
      result.error = error_;
      result.line = error_line_ + 1;
    }
    return result;
  }

 private:
  // Returns false so that callers can write "return fail(...)". The line recorded is the current
  // one; as parse_bytes advances index_, an error in continued data names the continuation line.
  bool fail(std::string message) {
    error_ = std::move(message);
    error_line_ = index_;
    return false;
  }

  // Blank lines may precede the header, but comments may not. The header must match exactly, case
  // included, apart from blanks around it.
  bool parse_all() {
    while (index_ < lines_.size() && trim(lines_[index_]).empty()) ++index_;
    if (index_ == lines_.size()) {
      index_ = 0;
      return fail("the file has no header line");
    }
    StringView header = trim(lines_[index_]);
    if (header == kHeader5) {
      unicode_ = true;
    } else if (header == kHeader4) {
      unicode_ = false;
    } else {
      return fail("the first line is not a registry editor header");
    }
    for (++index_; index_ < lines_.size(); ++index_) {
      StringView line = trim_left(lines_[index_]);
      if (line.empty() || line[0] == u';') continue;
      // The first character after leading blanks decides the kind of line.
      bool ok = line[0] == u'['                        ? parse_key(line)
                : (line[0] == u'"' || line[0] == u'@') ? parse_value(line)
                                                       : fail("unexpected text");
      if (!ok) return false;
    }
    return true;
  }

  // "[HKCU\Software\A]" splits into HKCU, Software and A; a "-" after the bracket deletes A
  // instead. Only the last character has to be "]", so key names may contain brackets. The path is
  // checked in full before the tree is changed.
  bool parse_key(StringView line) {
    line = trim_right(line);
    if (line.size() < 2 || line.back() != u']') return fail("a key line must end with \"]\"");
    StringView path = line.substr(1, line.size() - 2);
    bool remove = !path.empty() && path[0] == u'-';
    if (remove) path.remove_prefix(1);
    std::vector<StringView> parts;
    size_t start = 0;
    for (;;) {
      size_t sep = path.find(u'\\', start);
      parts.push_back(path.substr(start, sep == StringView::npos ? StringView::npos : sep - start));
      if (sep == StringView::npos) break;
      start = sep + 1;
    }
    RegistryNode* node = tree_.root_mut(parts[0]);
    if (!node) return fail("unknown root key");
    // The registry's own limit; it also bounds the depth of the tree that is built (and torn down).
    if (parts.size() > kMaxKeyDepth + 1) return fail("a key path may have at most 512 levels");
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].empty()) return fail("empty key name in a key path");
    }
    // The deletion below may destroy the node current_ points to. Clearing it first avoids a
    // dangling pointer and makes value lines after a deletion an error.
    current_ = nullptr;
    if (remove) {
      if (parts.size() == 1) return fail("a root key cannot be deleted");
      // Stops at the parent of the key to delete. If an ancestor is missing, node becomes null and
      // the deletion quietly does nothing; otherwise the erase drops the key with its whole
      // subtree.
      for (size_t i = 1; node && i + 1 < parts.size(); ++i) {
        auto it = node->subkeys.find(registry_name_key(parts[i]));
        node = it == node->subkeys.end() ? nullptr : it->second.get();
      }
      if (node) node->subkeys.erase(registry_name_key(parts.back()));
      return true;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
      // Creates each missing level on the way down. A key that exists already keeps its first
      // spelling and its values, so repeated sections for one key merge.
      auto& slot = node->subkeys[registry_name_key(parts[i])];
      if (!slot) {
        slot = std::make_unique<RegistryNode>();
        slot->name = String(parts[i]);
      }
      node = slot.get();
    }
    current_ = node;
    return true;
  }

  // A quoted text with \\ and \" escapes, starting at line[pos] == '"'; pos ends after the closing quote.
  bool parse_quoted(StringView line, size_t& pos, String& out) {
    for (++pos; pos < line.size(); ++pos) {
      char16_t c = line[pos];
      if (c == u'"') {
        ++pos;
        return true;
      }
      if (c == u'\\') {
        // Steps past the escaped character so that an escaped quote does not close the text:
        // C:\\Temp in the file becomes C:\Temp.
        if (pos + 1 < line.size() && (line[pos + 1] == u'\\' || line[pos + 1] == u'"')) {
          out += line[++pos];
          continue;
        }
        return fail("a backslash in a quoted text must escape \\ or \"");
      }
      out += c;
    }
    return fail("a quoted text is not closed");
  }

  bool only_blanks_after(StringView line, size_t pos) { return trim(line.substr(pos)).empty(); }

  // Handles name=data for the current key. The data may be a deletion mark, a quoted text, a dword
  // or a hex list; the value is stored only after all of it has parsed.
  bool parse_value(StringView line) {
    if (!current_) return fail("a value outside a key");
    String name;
    size_t pos = 0;
    if (line[0] == u'@') {
      // The name stays empty for "@", so the default value is stored under the same key that a
      // query for "" looks up.
      pos = 1;
    } else if (!parse_quoted(line, pos, name)) {
      return false;
    }
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos == line.size() || line[pos] != u'=') return fail("\"=\" expected after a value name");
    ++pos;
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    StringView data = line.substr(pos);
    String key = registry_name_key(name);

    // Deleting a value that is not there is no error, and the key itself stays.
    if (!data.empty() && data[0] == u'-') {
      if (!only_blanks_after(data, 1)) return fail("unexpected text after a value deletion");
      current_->values.erase(key);
      return true;
    }
    RegistryValue value;
    if (!data.empty() && data[0] == u'"') {
      String text;
      size_t p = 0;
      if (!parse_quoted(data, p, text)) return false;
      if (!only_blanks_after(data, p)) return fail("unexpected text after a quoted value");
      value.type = kRegSz;
      append_utf16le(value.data, text);
      // The explicit length is needed: a view built from the literal alone would end at the NUL
      // and be empty. The terminator is part of the stored data, so "A" becomes 41 00 00 00.
      append_utf16le(value.data, StringView(u"\0", 1));
    } else if (runtime::starts_with_ascii_ci(data, u"dword:")) {
      StringView digits = trim_right(data.substr(6));
      // Eight digits of four bits fill the 32-bit value exactly, so the shifts below cannot lose a
      // digit.
      if (digits.empty() || digits.size() > 8) return fail("dword: takes one to eight hexadecimal digits");
      uint32_t v = 0;
      for (char16_t c : digits) {
        int d = hex_digit(c);
        if (d < 0) return fail("dword: takes one to eight hexadecimal digits");
        v = (v << 4) | uint32_t(d);
      }
      value.type = kRegDword;
      // Stored low byte first: dword:0000001f becomes 1F 00 00 00.
      for (int i = 0; i < 4; ++i) value.data.push_back(uint8_t(v >> (8 * i)));
    } else if (runtime::starts_with_ascii_ci(data, u"hex")) {
      size_t p = 3;
      value.type = kRegBinary;
      // In "hex(7):" p is 3 and close is 5, which makes one digit; the type becomes 7 and p moves
      // to 6, the colon. Without parentheses the type stays binary.
      if (p < data.size() && data[p] == u'(') {
        size_t close = data.find(u')', p);
        if (close == StringView::npos || close == p + 1 || close - p - 1 > 8)
          return fail("hex(n): takes one to eight hexadecimal digits for its type");
        uint32_t t = 0;
        for (size_t i = p + 1; i < close; ++i) {
          int d = hex_digit(data[i]);
          if (d < 0) return fail("hex(n): takes one to eight hexadecimal digits for its type");
          t = (t << 4) | uint32_t(d);
        }
        value.type = t;
        p = close + 1;
      }
      if (p >= data.size() || data[p] != u':') return fail("\":\" expected after hex");
      std::vector<uint8_t> bytes;
      // May advance index_ over continuation lines, so that the main loop resumes after the last
      // one consumed.
      if (!parse_bytes(data.substr(p + 1), bytes)) return false;
      bool ansi_text =
          !unicode_ && (value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz);
      if (ansi_text) {
        // REGEDIT4 writes texts in the system's code page (UTF-8 here); the registry itself holds UTF-16.
        append_utf16le(value.data,
                       utf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
      } else {
        value.data = std::move(bytes);
      }
    } else {
      return fail("unknown value data form");
    }
    // A repeated name replaces the earlier value, and its spelling with it.
    current_->values.insert_or_assign(std::move(key), std::make_pair(std::move(name), std::move(value)));
    return true;
  }

  // Comma-separated two-digit bytes; a backslash ending a line continues the list on the next line.
  bool parse_bytes(StringView rest, std::vector<uint8_t>& out) {
    size_t pos = 0;
    // The next significant character, following continuations; false at the end of the data.
    auto next = [&](bool& ok) -> bool {
      for (;;) {
        while (pos < rest.size() && is_blank(rest[pos])) ++pos;
        if (pos == rest.size()) return false;
        if (rest[pos] != u'\\') return true;
        // Blanks after the backslash are allowed; any other text there is an error.
        if (!only_blanks_after(rest, pos + 1)) {
          ok = fail("a backslash in hexadecimal data must end its line");
          return false;
        }
        if (index_ + 1 >= lines_.size()) {
          ok = fail("the data continues past the end of the file");
          return false;
        }
        rest = lines_[++index_];
        pos = 0;
      }
    };
    // Tells the two reasons for next returning false apart: ok stays true at the end of the data
    // and turns false once an error is recorded.
    bool ok = true;
    // An empty list is valid, so "hex:" gives a value without data.
    if (!next(ok)) return ok;
    for (;;) {
      int hi = hex_digit(rest[pos]);
      if (hi < 0) return fail("a byte must be written as hexadecimal digits");
      ++pos;
      // One digit is enough for a byte: "a,0b" gives 0A 0B.
      int lo = pos < rest.size() ? hex_digit(rest[pos]) : -1;
      if (lo >= 0) {
        ++pos;
        out.push_back(uint8_t(hi * 16 + lo));
      } else {
        out.push_back(uint8_t(hi));
      }
      if (!next(ok)) return ok;
      if (rest[pos] != u',') return fail("bytes must be separated by commas");
      ++pos;
      // A comma may end a line if a backslash follows, as in "01,\" with "02" on the next line,
      // but it may not end the data.
      if (!next(ok)) return ok ? fail("a comma must be followed by a byte") : false;
    }
  }

  std::vector<StringView> lines_;
  size_t index_ = 0;
  bool unicode_ = true;
  RegistryTree tree_;
  // Borrowed from tree_; null before the first key line and after a deletion line, when value
  // lines are refused.
  RegistryNode* current_ = nullptr;
  std::string error_;
  size_t error_line_ = 0;
};

// The decoded text lives in this function because the parser only keeps views of it. A decoding
// failure concerns no particular line, so none is set.
RegistryParseResult RegistryTree::parse(std::string_view bytes) {
  std::optional<String> text = decode(bytes);
  if (!text) {
    RegistryParseResult r;
    r.error = "a UTF-16 file must have an even number of bytes";
    return r;
  }
  return RegistryFileParser(*text).run();
}

}  // namespace lorvane::platform
