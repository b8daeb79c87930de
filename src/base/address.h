// The one reader of web addresses. Where an address leads is read with
// libcurl's own URL parser, so that what the program decides about a host is
// what the transfer then connects to; no other code takes an address apart
// by hand.
//
// It also holds the one rule for what of an address may leave the platform:
//  - identifying query parameters (IsIdentifyingParameter) say which article,
//    album or account an address is; they are all that an address keeps once
//    it is stored (record, index, CSV, failure list) or sent anywhere but to
//    the platform's own host (AddressWithoutSecrets);
//  - secret query parameters (IsSecretParameter) carry the reader's session;
//    printed addresses show them masked, and their values never stand in a
//    saved page.
// Everything else (scene, devicetype, …) is neither: kept only where the
// whole address is (the fetch from the platform itself, a masked message).
//
// Plain functions without state; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace work {

// An address as libcurl reads it.
struct Address {
  std::string scheme;    // lower case
  std::string userinfo;  // "user" or "user:password" as written; empty when none
  std::string host;      // lower case, percent-decoded: the host libcurl connects to
  long port = 0;         // the port libcurl connects to (the scheme's own when none is written)
  bool port_written = false;
  std::string path;      // "/" at least
  std::string query;     // as written, without its '?'
  std::string fragment;  // as written, without its '#'
};

// False when libcurl would not take `text` as an absolute address (no scheme,
// white space, a malformed host, …).
bool ReadAddress(std::string_view text, Address* address);

// One name=value pair of a query.
struct QueryPair {
  std::string name;           // percent-decoded
  std::string value;          // percent-decoded; empty when the pair has no '='
  std::string written_value;  // as written
};

// The pairs of a query (without '?' or '#'), in order. Pairs are separated
// by '&', and "&amp;" counts as one separator (a link copied out of a page's
// source keeps its HTML escapes). Empty pairs are skipped.
std::vector<QueryPair> QueryPairs(std::string_view query);

// The value of the first parameter called `name` in the query of `url`,
// percent-decoded (or as written); nullopt when the address does not read or
// has no such parameter.
std::optional<std::string> QueryValue(std::string_view url, std::string_view name);
std::optional<std::string> WrittenQueryValue(std::string_view url, std::string_view name);

// `text` with each %HH escape decoded; anything else as it is.
std::string PercentDecoded(std::string_view text);

// An http or https address that libcurl reads.
bool IsWebAddress(std::string_view url);

// Whether a request for `url` would go to the platform's own host
// (settings::kPlatformHost) and nowhere else: http(s), that host exactly
// (any letter case), its scheme's own port, and no userinfo. Only such an
// address may carry the session (cookies, key, pass_ticket, …).
bool IsPlatformAddress(std::string_view url);

// See the rule at the top.
bool IsIdentifyingParameter(std::string_view name);
bool IsSecretParameter(std::string_view name);

// `url` as it may be stored, shown in a page or sent to another host:
// scheme, host, port when written, path, and of its query the identifying
// parameters only, in their order and as written; userinfo and fragment
// dropped. An address libcurl does not read keeps only what stands before
// its first '?' or '#'. "" stays "".
std::string AddressWithoutSecrets(std::string_view url);

// AddressWithoutSecrets for an http(s) address, for a link in a saved page;
// "" for anything else (javascript:, data:, text that is no address), which
// must not become a link.
std::string LinkAddress(std::string_view url);

// The values of the secret parameters of `url`'s query, as written and
// percent-decoded (each once), for blanking in saved pages. Read by text, so
// a line libcurl refuses gives its values too.
std::vector<std::string> SecretValues(std::string_view url);

}  // namespace work
