#include "host/xlsx/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>

#include "host/xlsx/read_budget.h"
#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

long to_long(std::string_view text, long def) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? v : def;
}

int32_t local_sheet_position(const char* local_sheet_id) {
  if (!local_sheet_id) return -1;
  const long v = to_long(local_sheet_id, -1);
  return v >= 0 && v < INT32_MAX ? static_cast<int32_t>(v) : INT32_MAX;
}

std::string_view local_name(std::string_view qname) {
  size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool local_name_is(const char* qname, std::string_view name) {
  // Most names carry no prefix: compare from the start, and look for a prefix only on a mismatch.
  size_t i = 0;
  while (i < name.size() && qname[i] == name[i]) ++i;
  if (i == name.size() && qname[i] == 0) return true;
  // For "x:row" and "row" the loop stops at index 0, the colon is found at index 1, and the
  // comparison restarts at index 2.
  const char* colon = std::strchr(qname, ':');
  if (!colon) return false;
  const char* rest = colon + 1;
  for (i = 0; i < name.size(); ++i)
    if (rest[i] != name[i]) return false;
  return rest[i] == 0;
}

const char* XmlAttrs::get(std::string_view name) const {
  // The array alternates names and values and ends with a null name, hence the step of two. If two
  // attributes share a local name, the first one wins.
  for (const char** a = raw_; a && a[0]; a += 2)
    if (local_name_is(a[0], name)) return a[1];
  return nullptr;
}

namespace {

// The local part of a NUL-terminated name, in one pass (element names arrive this way, most of them short
// and without a prefix).
std::string_view local_name_of(const char* qname) {
  const char* start = qname;
  const char* p = qname;
  for (; *p; ++p)
    if (*p == ':') start = p + 1;
  return std::string_view(start, size_t(p - start));
}

struct Context {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  std::string error;          // an exception from a handler, kept until expat has unwound
  std::exception_ptr budget;  // a spent budget, which goes on as it is (its cause is the message)
  bool failed = false;
};

void stop(Context& c, const std::string& why) {
  if (!c.failed) {
    c.failed = true;
    c.error = why;
  }
  // XML_FALSE makes the stop final. Expat may still deliver a few callbacks afterwards, so
  // on_start, on_end and on_text test failed before they call the handler.
  XML_StopParser(c.parser, XML_FALSE);
}

void on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& c = *static_cast<Context*>(data);
  if (c.failed) return;
  try {
    c.handler->start(local_name_of(name), XmlAttrs(attrs));
  } catch (const BudgetError& e) {
    c.budget = std::current_exception();
    stop(c, e.what());
  } catch (const std::exception& e) {
    stop(c, e.what());
  }
}

void on_end(void* data, const XML_Char* name) {
  auto& c = *static_cast<Context*>(data);
  if (c.failed) return;
  try {
    c.handler->end(local_name_of(name));
  } catch (const BudgetError& e) {
    c.budget = std::current_exception();
    stop(c, e.what());
  } catch (const std::exception& e) {
    stop(c, e.what());
  }
}

void on_text(void* data, const XML_Char* s, int len) {
  auto& c = *static_cast<Context*>(data);
  if (c.failed) return;
  try {
    c.handler->text(std::string_view(s, static_cast<size_t>(len)));
  } catch (const BudgetError& e) {
    c.budget = std::current_exception();
    stop(c, e.what());
  } catch (const std::exception& e) {
    stop(c, e.what());
  }
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& c = *static_cast<Context*>(data);
  stop(c, "a document type declaration");
}

void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
               const XML_Char*, const XML_Char*) {
  auto& c = *static_cast<Context*>(data);
  stop(c, "an entity declaration");
}

}  // namespace

struct XmlStream::State : Context {};

XmlStream::XmlStream(XmlHandler& handler, std::string_view part) : state_(nullptr), part_(part) {
  XML_Parser p = XML_ParserCreate(nullptr);
  if (!p) fail("out of memory");
  state_ = new State{};
  state_->parser = p;
  state_->handler = &handler;
  // The callbacks cast the void pointer back to Context*, so a Context* must go in, not a State*.
  XML_SetUserData(p, static_cast<Context*>(state_));
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_text);
  XML_SetStartDoctypeDeclHandler(p, on_doctype);
  XML_SetEntityDeclHandler(p, on_entity);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  XML_ParserFree(state_->parser);
  delete state_;
}

void XmlStream::check(int status) {
  if (state_->budget) std::rethrow_exception(state_->budget);
  std::string msg;
  if (state_->failed)
    msg = state_->error;
  else if (status != XML_STATUS_OK)
    msg = XML_ErrorString(XML_GetErrorCode(state_->parser));
  if (!msg.empty()) fail(part_ + ": " + msg);
}

void XmlStream::feed(const char* data, size_t size) {
  while (size > 0) {
    // XML_Parse takes an int length, so input goes in pieces of at most 1,048,576 bytes: 2,500,000
    // bytes become two full pieces and one of 402,848.
    int n = static_cast<int>(std::min<size_t>(size, 1 << 20));
    check(XML_Parse(state_->parser, data, n, XML_FALSE));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

uint64_t XmlStream::byte_index() const {
  const XML_Index i = XML_GetCurrentByteIndex(state_->parser);
  return i < 0 ? 0 : uint64_t(i);
}

uint64_t XmlStream::byte_count() const {
  const int n = XML_GetCurrentByteCount(state_->parser);
  return n < 0 ? 0 : uint64_t(n);
}

void XmlStream::finish() {
  check(XML_Parse(state_->parser, "", 0, XML_TRUE));
}

void parse_xml(std::string_view data, XmlHandler& handler, std::string_view part) {
  XmlStream x(handler, part);
  x.feed(data.data(), data.size());
  x.finish();
}

}  // namespace lorvane::host::xlsx
