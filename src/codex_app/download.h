#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "codex_app/progress.h"
#include "net/http_client.h"

// Fetching what a publisher offers: Codex from its mirror, and this application from its feed.
// Redirects are followed, but never from a secure address to one that is not.

namespace orvana {

struct DownloadSettings {
  NetworkSettings network;
  // For a connection, for a whole listing, and for each next piece of a package.
  Duration patience = std::chrono::seconds(30);
  // What a package must keep up, so that a server that trickles cannot hold it for hours.
  LeastRate least_rate = {60 << 10, std::chrono::seconds(60)};
};

// How the failures of one kind of listing are worded.
struct ListingWords {
  std::string_view name;
  std::string_view timed_out;
  std::string_view unreachable;
};

// A small document, past every cache.
Result<std::string> fetch_listing(const DownloadSettings& settings, const Url& url,
                                  const ListingWords& words, std::stop_token stop);

// Refuses any but a secure address.
Result<Url> parse_package_url(std::string_view text);

struct PackageDownload {
  Url url;
  uint64_t max_bytes;
  // Takes each piece as it arrives. Its failure ends the download.
  std::function<Result<>(std::string_view piece)> store;
  // Called at the start and for each change of percent, with the message still to be worded.
  std::function<void(InstallProgress)> report;
};

// The number of bytes that were stored, which are all that the server announced.
Result<uint64_t> download_package(const DownloadSettings& settings, const PackageDownload& download,
                                  std::stop_token stop);

}  // namespace orvana
