/*
 * Learns the version of a Codex CLI and the directories that it scans for skills by running it
 * twice in a temporary workspace. find_roots first runs it with --version, and that answer
 * together with the resolved path decides whether the cached roots still hold. If not,
 * app_server_probe starts the app server and talks to it through an Exchange, one JSON message to
 * a line. One deadline covers both runs, and the amount of output that is read is limited in each.
 */
#include "skill_market/skill_probe.h"

#include <algorithm>
#include <utility>

#include "base/record.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr size_t kMaxVersionBytes = 1024;
constexpr size_t kMaxLineBytes = 256 << 10;
constexpr size_t kMaxOutputBytes = 1 << 20;

constexpr std::string_view kVersionTimedOut = "Codex CLI 版本探测超时";
constexpr std::string_view kServerTimedOut = "Codex 独立技能能力探测超时";

// The deadline's expiry gets the text of the step that was running; other errors keep their own.
std::unexpected<std::string> interrupted(WaitError error, std::string_view timed_out) {
  return fail("{}", error == WaitError::kTimedOut ? std::string(timed_out) : error_text(error));
}

Result<std::string> cli_version(const ProbeWorkspace& workspace, const Path& cli,
                                std::stop_token stop, Deadline deadline) {
  const ProcessOptions command = workspace.command(cli, {"--version"});
  ChildProcess child = TRY(ChildProcess::spawn(command).context("无法读取 Codex CLI 版本: {}"));
  std::string output;
  // The output is read to its end before the wait, as a child that fills its pipe would otherwise
  // block and never exit. Here kClosed is the normal end, not a failure.
  for (;;) {
    const auto piece = child.output().read_some(stop, deadline);
    if (!piece && piece.error() == WaitError::kClosed) break;
    if (!piece) return interrupted(piece.error(), kVersionTimedOut);
    output += *piece;
    if (output.size() > kMaxVersionBytes) return fail("Codex CLI 版本输出超过限制");
  }
  const auto status = child.wait(stop, deadline);
  if (!status) return interrupted(status.error(), kVersionTimedOut);
  if (const auto offset = find_invalid_utf8(output)) {
    return fail("invalid UTF-8 at byte {}", *offset);
  }
  const std::string_view version = trim(output);
  // The length is that of the trimmed text. "codex-cli 1.2.3" with a line break passes and is
  // returned without the break.
  if (!status->is_success() || !version.starts_with("codex") || version.size() > 300) {
    return fail("Codex CLI 未返回可识别的版本信息");
  }
  return std::string(version);
}

// A conversation with an app server that is trusted with neither time nor memory.
class Exchange {
 public:
  Exchange(ChildProcess& server, std::stop_token stop, Deadline deadline)
      : server_(server), stop_(std::move(stop)), deadline_(deadline) {}

  Result<> notify(std::string_view method) {
    return send({{"method", method}, {"params", Json::object()}});
  }

  // The result of the response to it. Whatever else comes first is passed over.
  Result<Json> request(std::string_view method, const Json& params) {
    // Numbers start at 1 and are not reused, so a late answer to an earlier request cannot pass
    // for this one.
    TRY(send({{"id", ++last_id_}, {"method", method}, {"params", params}}));
    Json message;
    // The server numbers its own requests too.
    while (unsigned_member(message, "id") != last_id_ || message.contains("method")) {
      // Every line has to be a JSON object, even one that is then passed over. With last_id_ at 1,
      // {"id":1,"method":"x"} is skipped and {"id":1,"result":{}} ends the loop.
      message = TRY(parse_json(TRY(read_line())).context("Codex app-server 协议无效: {}"));
      if (!message.is_object()) return fail("Codex app-server 返回了无效消息");
    }
    // An error member that is null counts as no error.
    if (const Json& error = member_or_null(message, "error"); !error.is_null()) {
      return fail("Codex app-server 不支持技能探测请求: {}", to_json_text(error));
    }
    if (!message.contains("result")) return fail("Codex app-server 响应缺少 result");
    return std::move(message["result"]);
  }

 private:
  Result<> send(const Json& message) {
    const auto sent = server_.input().write(to_json_text(message) + '\n', stop_, deadline_);
    // What a server that has gone left in its output says more about why.
    if (sent || sent.error() == WaitError::kClosed) return {};
    return interrupted(sent.error(), kServerTimedOut);
  }

  Result<std::string> read_line() {
    for (;;) {
      const size_t end = unread_.find('\n');
      const size_t length = end == unread_.npos ? unread_.size() : end + 1;
      // Checked for unfinished lines too, so a server that never sends a line break cannot make
      // the buffer grow without end. After 900 KiB of the 1 MiB budget, a line may have 124 KiB at
      // most, not 256.
      if (length > std::min(kMaxLineBytes, budget_)) {
        return fail("Codex app-server 输出超过探测限制");
      }
      if (end != unread_.npos) {
        std::string line = unread_.substr(0, length);
        unread_.erase(0, length);
        budget_ -= length;
        return line;
      }
      const auto piece = server_.output().read_some(stop_, deadline_);
      if (!piece && piece.error() == WaitError::kClosed) {
        // Text after the last line break is dropped here: a message counts only once its line is
        // complete.
        return fail("Codex app-server 在返回技能能力前结束输出");
      }
      if (!piece) return interrupted(piece.error(), kServerTimedOut);
      unread_ += *piece;
    }
  }

  ChildProcess& server_;
  const std::stop_token stop_;
  const Deadline deadline_;
  uint64_t last_id_ = 0;
  // What was read beyond the last line taken, kept for the next call.
  std::string unread_;
  // Shrinks with each line over the whole conversation, so many short messages are limited as well
  // as a long one.
  size_t budget_ = kMaxOutputBytes;
};

Result<std::vector<SkillRoot>> app_server_probe(const ProbeWorkspace& workspace, const Path& cli,
                                                std::stop_token stop, Deadline deadline) {
  ProcessOptions command = workspace.command(cli, {"app-server", "-c", "analytics.enabled=false"});
  // Exchange writes its requests to this pipe.
  command.input = Stream::kPipe;
  ChildProcess server =
      TRY(ChildProcess::spawn(command).context("无法启动独立 Codex 技能探测: {}"));

  const Json greeting = {{"capabilities", {{"experimentalApi", true}}},
                         {"clientInfo", {{"name", "launcher_skill_probe"}, {"version", "1.0.0"}}}};
  const Json question = {{"cwds", Json::array({workspace.project().native()})},
                         {"forceReload", true}};
  Exchange exchange(server, std::move(stop), deadline);
  // The order is the protocol's handshake: initialize has to be answered and initialized announced
  // before skills/list is asked. The first answer only has to be a success.
  TRY(exchange.request("initialize", greeting));
  TRY(exchange.notify("initialized"));
  return workspace.discovered_roots(TRY(exchange.request("skills/list", question)));
}

}  // namespace

CodexSkillProbe SkillProbe::inspect_cli(const Path& cli, std::stop_token stop) {
  CodexSkillProbe probe;
  // The version is filled in through a reference, so it survives when the roots end in an error.
  probe.roots = find_roots(cli, probe.version, std::move(stop));
  return probe;
}

Result<std::vector<SkillRoot>> SkillProbe::find_roots(const Path& cli,
                                                      std::optional<std::string>& version,
                                                      std::stop_token stop) {
  // The resolved path is what is run and what the cache is keyed by, so two links to one tool
  // share an entry.
  const Path tool = TRY(files_.canonical(cli).context("无法定位 Codex CLI: {}"));
  const ProbeWorkspace workspace = TRY(ProbeWorkspace::create(files_));
  const Deadline deadline = deadline_after(times_.whole_probe);

  bool is_fresh = false;
  // TRY inside the lambda leaves only the lambda, so the workspace is removed after a failure too.
  auto roots = [&]() -> Result<std::vector<SkillRoot>> {
    // By default the version may take 20 of the 35 seconds. The minimum keeps it within the whole
    // when that is set shorter.
    const Deadline step = std::min(deadline, deadline_after(times_.version_step));
    version = TRY(cli_version(workspace, tool, stop, step));
    if (auto known = cached_roots(tool, *version)) return std::move(*known);
    is_fresh = true;
    return app_server_probe(workspace, tool, stop, deadline);
  }();
  // If the removal fails, its error replaces the result, and nothing is cached.
  TRY(workspace.remove());

  // Only fresh roots are stored, so reuse does not prolong their lifetime. The lock is not held
  // while the tool runs: threads may probe at the same time, and the last to finish sets the
  // entry.
  if (const auto cache = cache_.lock(); cache && roots && is_fresh) {
    **cache = CachedProbe{tool, *version, *roots, deadline_after(times_.cache_lifetime)};
  }
  return roots;
}

std::optional<std::vector<SkillRoot>> SkillProbe::cached_roots(const Path& cli,
                                                               const std::string& version) {
  const auto cache = cache_.lock();
  if (!cache || !**cache) return std::nullopt;
  const CachedProbe& last = ***cache;
  if (last.cli != cli || last.version != version || time_until(last.expiry) == Duration::zero()) {
    return std::nullopt;
  }
  // Copied while the lock is still held, since another thread may replace the entry right after.
  return last.roots;
}

}  // namespace orvana
