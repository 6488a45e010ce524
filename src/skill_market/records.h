#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/record.h"

// What the skill market's sources, its installer and the page say to each other.

namespace orvana {

enum class SkillSource { kSkillHub, kModelScope, kLocalZip };

constexpr auto enum_names(SkillSource) {
  return std::array<std::string_view, 3>{"skillhub", "modelscope", "local_zip"};
}
template <>
inline constexpr bool kReadsObjectForm<SkillSource> = true;

enum class SkillFileState { kPresent, kMissing, kUnverified };

constexpr auto enum_names(SkillFileState) {
  return std::array<std::string_view, 3>{"present", "missing", "unverified"};
}
template <>
inline constexpr bool kReadsObjectForm<SkillFileState> = true;

enum class SkillUpdateStatus { kAvailable, kCurrent, kUnknown, kLocal };

constexpr auto enum_names(SkillUpdateStatus) {
  return std::array<std::string_view, 4>{"available", "current", "unknown", "local"};
}

struct SkillIdentity {
  SkillSource source = SkillSource::kSkillHub;
  std::string remote_id;
  // An empty one is not the same as none.
  std::optional<std::string> namespace_;

  bool operator==(const SkillIdentity&) const = default;

  static constexpr RecordRules kRules = {.name = "SkillIdentity", .reads_array_form = true};
  static void fields(auto& self, auto&& field) {
    field("source", self.source);
    field("remote_id", self.remote_id);
    field("namespace", self.namespace_);
  }
};

// A skill as its source describes it.
struct MarketSkill {
  SkillIdentity identity;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> source_url;
  std::optional<std::string> version;
  // The commit that the package comes from, once known.
  std::optional<std::string> revision;
  // The branch or tag that it is taken from.
  std::optional<std::string> reference;
  // What names the package at the source, in the source's own words.
  std::map<std::string, std::string> download_params;
  // For display, one on each line.
  std::optional<std::string> requirements;

  static constexpr RecordRules kRules = {.name = "MarketSkill", .reads_array_form = true};
  static void fields(auto& self, auto&& field) {
    field("identity", self.identity);
    field("name", self.name);
    field("description", self.description);
    field("author", self.author);
    field("source_url", self.source_url);
    field("version", self.version);
    field("revision", self.revision);
    field("reference", self.reference);
    field("download_params", self.download_params);
    field("requirements", self.requirements);
  }
};

struct SkillVersion {
  std::string version;
  // Milliseconds since 1970.
  std::optional<uint64_t> created_at;
  std::optional<std::string> changelog;

  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("created_at", self.created_at);
    field("changelog", self.changelog);
  }
};

// One source's answer to a search. With an error it holds nothing else.
struct SearchPage {
  SkillSource source = SkillSource::kSkillHub;
  std::vector<MarketSkill> items;
  uint32_t page = 1;
  bool has_more = false;
  std::optional<uint64_t> total;
  std::optional<std::string> notice;
  std::optional<std::string> error;

  static void fields(auto& self, auto&& field) {
    field("source", self.source);
    field("items", self.items);
    field("page", self.page);
    field("has_more", self.has_more);
    field("total", self.total);
    field("notice", self.notice);
    field("error", self.error);
  }
};

struct CommandCheck {
  std::string name;
  bool found = false;

  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("found", self.found);
  }
};

// The local commands that a skill says it needs.
struct RuntimeCheck {
  std::vector<CommandCheck> required;
  std::vector<CommandCheck> any_of;
  // Install commands to show. They are never run.
  std::vector<std::string> hints;

  static void fields(auto& self, auto&& field) {
    field("required", self.required);
    field("any_of", self.any_of);
    field("hints", self.hints);
  }
};

struct SkillDetail {
  MarketSkill skill;
  std::optional<std::string> readme;
  std::optional<std::vector<SkillVersion>> versions;
  std::optional<std::string> notice;
  std::optional<RuntimeCheck> runtime;

  static void fields(auto& self, auto&& field) {
    field("skill", self.skill);
    field("readme", self.readme);
    field("versions", self.versions);
    field("notice", self.notice);
    field("runtime", self.runtime);
  }
};

struct SkillUpdate {
  std::string installed_id;
  SkillUpdateStatus status = SkillUpdateStatus::kUnknown;
  std::string message;
  std::optional<MarketSkill> latest;

  static void fields(auto& self, auto&& field) {
    field("installed_id", self.installed_id);
    field("status", self.status);
    field("message", self.message);
    field("latest", self.latest);
  }
};

// One skill directory in a staged package.
struct SkillCandidate {
  std::string id;
  std::string name;
  std::string description;

  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("name", self.name);
    field("description", self.description);
  }
};

struct PreparedInstall {
  // Names the staged package until it is discarded.
  std::string token;
  MarketSkill skill;
  std::vector<SkillCandidate> candidates;
  std::string archive_sha256;

  static void fields(auto& self, auto&& field) {
    field("token", self.token);
    field("skill", self.skill);
    field("candidates", self.candidates);
    field("archive_sha256", self.archive_sha256);
  }
};

struct InstalledSkill {
  // Kept across updates, like `installed_at`.
  std::string id;
  MarketSkill skill;
  std::string candidate_id;
  std::string name;
  std::string install_root;
  std::string install_path;
  UnixSeconds installed_at = 0;
  UnixSeconds updated_at = 0;
  std::string archive_sha256;
  // The SHA-256 of each file, by its relative path.
  std::map<std::string, std::string> files;
  SkillFileState file_state = SkillFileState::kUnverified;

  static constexpr RecordRules kRules = {.name = "InstalledSkill"};
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("skill", self.skill);
    field("candidate_id", self.candidate_id);
    field("name", self.name);
    field("install_root", self.install_root);
    field("install_path", self.install_path);
    field("installed_at", self.installed_at);
    field("updated_at", self.updated_at);
    field("archive_sha256", self.archive_sha256);
    field("files", self.files);
    field("file_state", self.file_state, Absent::kDefault);
  }
};

// A directory that skills can be installed into.
struct SkillTarget {
  // Its kind, a colon and the SHA-256 of its path.
  std::string id;
  std::string label;
  std::string path;
  std::optional<std::string> notice;

  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("label", self.label);
    field("path", self.path);
    field("notice", self.notice);
  }
};

struct SkillEnvironment {
  std::string codex_home;
  // What "~" stands for in a directory that the user types.
  std::string user_home;
  std::optional<std::string> cli_path;
  std::optional<std::string> cli_version;
  std::vector<SkillTarget> targets;
  std::string notice;
  // Whether two directories whose paths differ only in letter case are one.
  bool paths_ignore_case = false;

  static void fields(auto& self, auto&& field) {
    field("codex_home", self.codex_home);
    field("user_home", self.user_home);
    field("cli_path", self.cli_path);
    field("cli_version", self.cli_version);
    field("targets", self.targets);
    field("notice", self.notice);
    field("paths_ignore_case", self.paths_ignore_case);
  }
};

}  // namespace orvana
