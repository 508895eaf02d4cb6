#include "load/secrets.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "text/ascii.hpp"

namespace tallow::load {
namespace {

constexpr std::string_view kMask = "***";

// Shorter values are hidden only where a key says that they are secrets. Elsewhere they would be
// found inside words.
constexpr std::size_t kShortestSecret = 3;

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

using text::lower;

bool isSecretKey(std::string_view key) {
  constexpr std::array<std::string_view, 6> kWords = {"pwd",        "password", "passwd",
                                                      "passphrase", "secret",   "token"};
  std::string word;
  for (const char c : key) {
    if (c != ' ' && c != '\t' && c != '_') word += lower(c);
  }
  return word == "pass" || std::ranges::any_of(kWords, [&](std::string_view part) {
           return word.find(part) != std::string::npos;
         });
}

// The end of a value that begins with a brace or a quote. Those inside are doubled. None if it is
// not closed.
std::optional<std::size_t> endOfQuoted(std::string_view text, std::size_t begin, char close) {
  for (std::size_t i = begin + 1; i < text.size(); ++i) {
    if (text[i] != close) continue;
    if (text.substr(i + 1, 1) != std::string_view(&close, 1)) return i + 1;
    ++i;
  }
  return std::nullopt;
}

// The value that begins here and ends at one of the marks in `ends`.
Span valueAt(std::string_view text, std::size_t begin, std::string_view ends) {
  begin = std::min(text.find_first_not_of(' ', begin), text.size());
  const char first = begin < text.size() ? text[begin] : ' ';
  if (first == '{' || first == '"' || first == '\'') {
    const auto end = endOfQuoted(text, begin, first == '{' ? '}' : first);
    return {begin, end.value_or(text.size())};
  }
  return {begin, std::min(text.find_first_of(ends, begin), text.size())};
}

// The next value of a secret key at or after `from`.
std::optional<Span> nextSecretValue(std::string_view text, std::size_t from,
                                    std::string_view ends) {
  for (std::size_t equals = text.find('=', from); equals != std::string_view::npos;
       equals = text.find('=', equals + 1)) {
    const std::size_t before = text.find_last_of(";&?\"'{}\n,(", equals);
    const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
    if (isSecretKey(text.substr(begin, equals - begin))) return valueAt(text, equals + 1, ends);
  }
  return std::nullopt;
}

// The text between the user's name and the last "@" of scheme://user:password@server.
std::optional<Span> urlPassword(std::string_view text) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::size_t at = text.rfind('@');
  const std::size_t colon = text.find(':', scheme + 3);
  if (at == std::string_view::npos || colon >= at) return std::nullopt;
  return Span{colon + 1, at};
}

// Whether the text is an address with a scheme, alone or after --to=.
bool isUrl(std::string_view text) {
  constexpr std::string_view kOption = "--to=";
  if (text.starts_with(kOption)) text.remove_prefix(kOption.size());
  const std::size_t mark = text.find("://");
  const auto isLetter = [](char c) { return lower(c) >= 'a' && lower(c) <= 'z'; };
  return mark != std::string_view::npos && std::ranges::all_of(text.substr(0, mark), isLetter);
}

std::vector<Span> secretsOf(std::string_view connection) {
  std::vector<Span> spans;
  std::size_t from = 0;
  while (const auto value = nextSecretValue(connection, from, isUrl(connection) ? "&" : ";")) {
    spans.push_back(*value);
    from = value->end;
  }
  if (const auto password = urlPassword(connection)) spans.push_back(*password);
  return spans;
}

std::string withMasks(std::string_view text, std::vector<Span> spans) {
  std::ranges::sort(spans, {}, &Span::begin);
  std::string masked;
  std::size_t from = 0;
  for (const Span& span : spans) {
    if (span.begin < from) {
      from = std::max(from, span.end);
      continue;
    }
    masked += text.substr(from, span.begin - from);
    if (span.end > span.begin) masked += kMask;
    from = span.end;
  }
  return masked += text.substr(from);
}

// How the driver reads a value in braces or quotes.
std::string unquoted(std::string_view value) {
  if (value.size() < 2 || (value.front() != '{' && value.front() != '"' && value.front() != '\'')) {
    return std::string(value);
  }
  const char close = value.back();
  std::string text;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    text += value[i];
    if (value[i] == close) ++i;
  }
  return text;
}

// The pieces that a reader may take a value for that has these marks without a %.
std::vector<std::string> piecesOf(std::string_view value) {
  std::vector<std::string> pieces;
  while (!value.empty()) {
    const std::size_t end = std::min(value.find_first_of("@:/?"), value.size());
    pieces.emplace_back(value.substr(0, end));
    value.remove_prefix(std::min(end + 1, value.size()));
  }
  return pieces;
}

// How the driver reads %41.
std::string percentDecoded(std::string_view value) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    return lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10 : -1;
  };
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const bool coded = value[i] == '%' && i + 2 < value.size() && digit(value[i + 1]) >= 0 &&
                       digit(value[i + 2]) >= 0;
    if (coded) {
      text += static_cast<char>(digit(value[i + 1]) * 16 + digit(value[i + 2]));
      i += 2;
    } else {
      text += value[i];
    }
  }
  return text;
}

}  // namespace

std::string withoutSecrets(std::string_view connection) {
  return withMasks(connection, secretsOf(connection));
}

SecretMask::SecretMask(std::string_view connection) {
  for (const Span& span : secretsOf(connection)) {
    const std::string_view value = connection.substr(span.begin, span.end - span.begin);
    std::vector<std::string> forms = {std::string(value), unquoted(value), percentDecoded(value)};
    if (isUrl(connection)) std::ranges::move(piecesOf(value), std::back_inserter(forms));
    for (std::string& secret : forms) {
      if (secret.size() >= kShortestSecret) secrets_.push_back(std::move(secret));
    }
  }
  std::ranges::sort(secrets_, std::ranges::greater(), &std::string::size);
}

std::string SecretMask::operator()(std::string text) const {
  for (const std::string& secret : secrets_) {
    for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos;
         at += kMask.size()) {
      text.replace(at, secret.size(), kMask);
    }
  }
  std::vector<Span> spans;
  std::size_t from = 0;
  while (const auto value = nextSecretValue(text, from, "; \t\n&\"')")) {
    spans.push_back(*value);
    from = std::max(value->end, from + 1);
  }
  return withMasks(text, spans);
}

}  // namespace tallow::load
