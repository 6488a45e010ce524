// The commands that the page calls, the events that it listens to, and their records as far as it
// reads them. Times are Unix seconds unless a comment says otherwise.

export interface CompanionDashboardDto {
  launcher: LauncherStateDto;
  codex_app: CodexInstallationInfo;
  codex_config: CodexConfigSnapshot;
  localization: LocalizationStatus;
}

export interface LauncherStateDto {
  provider_mode: "relay" | "official";
  preferred_model: string | null;
  available_models: string[];
  model_directory: ModelDirectory;
  masked_api_key: string | null;
  /** A text for display, not an address. */
  relay_base_url: string;
  no_proxy: boolean;
  direct_connection: boolean;
  auto_chinese_locale: boolean;
  onboarding_dismissed: boolean;
  launcher_updates_enabled: boolean;
  mirror_manifest_url: string;
  custom_codex_app_path: string | null;
  custom_codex_home: string | null;
  config_notice: string | null;
  remote_reasoning_efforts: string[];
  brand_name: string;
  app_version: string;
  support_email: string;
  /** Where the Codex app is looked for and installed. */
  applications_dir: string;
}

export interface CodexInstallationInfo {
  installed: boolean;
  version: string | null;
  app_path: string | null;
  platform_target: string;
}

export interface CodexConfigSnapshot {
  codex_home: string;
  active_mode: "relay" | "official" | "unconfigured";
  auth_mode: string | null;
  active_model: string | null;
  masked_key: string | null;
  has_relay_key_snapshot: boolean;
  backup_count: number;
  sanitized_toml_preview: string;
}

export interface LocalizationStatus {
  app_installed: boolean;
  patched: boolean;
  has_backup: boolean;
  integrity_synced: boolean;
  asar_path: string | null;
  message: string;
}

// The relay and its models

export interface Evidence {
  source: string;
  observed_at: number;
  validation_scope: string;
  claim_state: "supported" | "unsupported" | "unknown" | null;
}

export type ClaimName =
  | "responses_protocol"
  | "chat_completions_protocol"
  | "anthropic_messages_protocol"
  | "gemini_protocol"
  | "text_input"
  | "image_input"
  | "streaming_output"
  | "standard_function_tools"
  | "codex_tools"
  | "parallel_tool_calls"
  | "verbosity";

export interface CapabilitySet extends Record<ClaimName, { evidence: Evidence[] }> {
  reasoning_parameter: string | null;
  reasoning_parameter_conflict: boolean;
  reasoning_efforts_conflict: boolean;
  reasoning_efforts: string[];
  reasoning_evidence: Evidence[];
  context_window_tokens: number | null;
  context_window_evidence: Evidence[];
  max_output_tokens: number | null;
  max_output_evidence: Evidence[];
}

export interface ModelCapabilityRecord {
  model_id: string;
  display_name: string;
  vendor: string;
  native: CapabilitySet;
  relay: CapabilitySet;
  directory_evidence: Evidence[];
}

export interface ModelDirectory {
  models: ModelCapabilityRecord[];
  refreshed_at: number | null;
  status: "unknown" | "current" | "empty" | "expired" | "stale" | "failed";
  last_error: string | null;
}

export interface VerifyAndSaveResponse {
  verification: { masked_key: string; model_count: number; rtt_ms: number };
  dashboard: CompanionDashboardDto;
}

export interface EndpointProbeResult {
  id: string;
  name: string;
  masked_host: string;
  rtt_ms: number | null;
  healthy: boolean;
  status_code: number | null;
  error: string | null;
}

export interface ProbeSummary {
  results: EndpointProbeResult[];
  best_endpoint_id: string | null;
  selected_endpoint_id: string | null;
}

// Installing and updating

export interface MirrorAsset {
  target: string;
  url: string;
  sha256: string | null;
  bytes: number | null;
  format: string;
}

export interface MirrorReleaseInfo {
  version: string;
  notes: string | null;
  /** Null when the release has nothing for this platform. */
  asset: MirrorAsset | null;
  /** The highest version in the list. */
  latest: boolean;
  /** Below the version that is installed. */
  older: boolean;
}

export interface InstallReleaseResponse {
  dashboard: CompanionDashboardDto;
  /** False when the package was handed on to the system's installer. */
  completed: boolean;
  message: string;
}

export interface LauncherUpdateInfo {
  current_version: string;
  available: boolean;
  version: string | null;
  notes: string | null;
}

export interface Progress {
  percent: number;
  message: string;
}

// Remote control

export type RemoteChannelKind = "wechat" | "feishu" | "qq";
export type RemoteSandboxMode = "workspace-write" | "read-only";
export type ChannelState =
  "unconfigured" | "idle" | "waiting_qr" | "connecting" | "connected" | "reconnecting" | "error";

export interface ChannelStatusDto {
  kind: RemoteChannelKind;
  label: string;
  configured: boolean;
  state: ChannelState;
  account_label: string | null;
  app_id_preview: string | null;
  allowed_count: number;
  last_error: string | null;
}

export interface QrSessionDto {
  channel: RemoteChannelKind;
  /** Markup that the application itself has generated. */
  qr_svg: string;
  qr_url: string;
  user_code: string | null;
  status: "waiting" | "scanned" | "expired" | "error";
  message: string;
}

export interface RemoteLogEntry {
  timestamp: string;
  channel: string;
  direction: "in" | "out" | "err" | "sys";
  summary: string;
}

export interface RemoteOverviewDto {
  default_cwd: string;
  sandbox_mode: RemoteSandboxMode;
  reasoning_effort: string;
  auto_publish_preview: boolean;
  preview_base_url: string;
  app_server_warm: boolean;
  cloud_hub_enabled: boolean;
  cloud_hub_url: string;
  cloud_hub_device_name: string;
  cloud_hub_state: ChannelState;
  cloud_hub_last_error: string | null;
  pairing_code: string;
  pairing_code_expires_at: number;
  pairing_locked: boolean;
  codex_cli_available: boolean;
  channels: ChannelStatusDto[];
  sessions_count: number;
  /** Running and queued. */
  active_tasks: number;
  active_qr: QrSessionDto | null;
  /** The newest first. */
  logs: RemoteLogEntry[];
  /** Set when the remote settings file could not be read at the start. */
  config_notice: string | null;
}

// Skills

export type MarketSource = "skillhub" | "modelscope";
export type SkillSource = MarketSource | "local_zip";

export interface SkillIdentity {
  source: SkillSource;
  remote_id: string;
  namespace: string | null;
}

export interface MarketSkill {
  identity: SkillIdentity;
  name: string;
  description: string | null;
  author: string | null;
  source_url: string | null;
  version: string | null;
  revision: string | null;
  reference: string | null;
  requirements: string | null;
}

export interface SearchPage {
  source: SkillSource;
  items: MarketSkill[];
  page: number;
  has_more: boolean;
  total: number | null;
  notice: string | null;
  error: string | null;
}

export interface SkillVersion {
  version: string;
  /** In milliseconds. */
  created_at: number | null;
  changelog: string | null;
}

export interface CommandCheck {
  name: string;
  found: boolean;
}

export interface RuntimeCheck {
  required: CommandCheck[];
  any_of: CommandCheck[];
  hints: string[];
}

export interface SkillDetail {
  skill: MarketSkill;
  readme: string | null;
  versions: SkillVersion[] | null;
  notice: string | null;
  runtime: RuntimeCheck | null;
}

export interface SkillTarget {
  id: string;
  label: string;
  path: string;
  notice: string | null;
}

export interface SkillEnvironment {
  codex_home: string;
  /** What "~" stands for in a typed directory. */
  user_home: string;
  cli_path: string | null;
  cli_version: string | null;
  targets: SkillTarget[];
  notice: string;
  /** Whether two directories whose paths differ only in letter case are one. */
  paths_ignore_case: boolean;
}

export interface SkillCandidate {
  id: string;
  name: string;
  description: string;
}

export interface PreparedInstall {
  token: string;
  skill: MarketSkill;
  candidates: SkillCandidate[];
  archive_sha256: string;
}

export interface InstalledSkill {
  id: string;
  skill: MarketSkill;
  name: string;
  install_root: string;
  install_path: string;
  installed_at: number;
  updated_at: number;
  file_state: "present" | "missing" | "unverified";
}

export interface SkillUpdate {
  status: "available" | "current" | "unknown" | "local";
  message: string;
  latest: MarketSkill | null;
}

// Commands and events

/** Arguments that may be left out or sent as null. */
type Optional<Args> = { [Name in keyof Args]?: Args[Name] | null };
type Command<Result, Args = Record<string, never>> = { args: Args; result: Result };

export type CompanionOptions = Optional<{
  directConnection: boolean;
  autoChineseLocale: boolean;
  customCodexAppPath: string;
  customCodexHome: string;
  mirrorManifestUrl: string;
}>;

export type RemoteSettings = Optional<{
  defaultCwd: string;
  sandboxMode: RemoteSandboxMode;
  reasoningEffort: string;
  autoPublishPreview: boolean;
  previewBaseUrl: string;
  cloudHubEnabled: boolean;
  cloudHubUrl: string;
  cloudHubDeviceName: string;
  rotatePairingCode: boolean;
}>;

export interface BotCredentials {
  appId: string;
  appSecret: string;
}

type Dashboard = CompanionDashboardDto;
type Channel = { channel: RemoteChannelKind };
type Candidate = { token: string; candidateId: string };

export interface Commands {
  probe_endpoints: Command<ProbeSummary>;
  switch_endpoint: Command<LauncherStateDto, { id: string }>;
  set_no_proxy: Command<LauncherStateDto, { enabled: boolean }>;
  navigate_to_endpoint: Command<null, { id: string }>;
  open_external: Command<null, { url: string }>;
  get_companion_dashboard: Command<Dashboard>;
  open_key_console: Command<null>;
  verify_and_save_relay_key: Command<
    VerifyAndSaveResponse,
    { apiKey: string; preferredModel: string | null }
  >;
  refresh_model_directory: Command<Dashboard>;
  sync_codex_relay_config: Command<
    Dashboard,
    Optional<{ preferredModel: string; customCodexHome: string; preserveMode: boolean }>
  >;
  switch_to_official_mode: Command<Dashboard>;
  set_companion_options: Command<Dashboard, CompanionOptions>;
  launch_codex_app: Command<string>;
  fetch_codex_mirror_releases: Command<MirrorReleaseInfo[], { manifestUrl: string | null }>;
  install_codex_release: Command<
    InstallReleaseResponse,
    Pick<MirrorAsset, "url" | "sha256" | "format" | "bytes">
  >;
  apply_codex_localization: Command<Dashboard>;
  restore_codex_localization: Command<Dashboard>;
  open_codex_home_dir: Command<null>;
  set_onboarding_dismissed: Command<Dashboard, { dismissed: boolean }>;
  get_remote_overview: Command<RemoteOverviewDto>;
  update_remote_settings: Command<RemoteOverviewDto, RemoteSettings>;
  start_remote_qr_binding: Command<QrSessionDto, Channel>;
  cancel_remote_qr_binding: Command<RemoteOverviewDto>;
  save_feishu_remote_credentials: Command<RemoteOverviewDto, BotCredentials>;
  save_qq_remote_credentials: Command<RemoteOverviewDto, BotCredentials>;
  start_remote_channel: Command<RemoteOverviewDto, Channel>;
  stop_remote_channel: Command<RemoteOverviewDto, Channel>;
  unbind_remote_channel: Command<RemoteOverviewDto, Channel>;
  check_launcher_update: Command<LauncherUpdateInfo>;
  /** False when remote tasks keep the update from starting. */
  install_launcher_update: Command<boolean>;
  get_skill_environment: Command<SkillEnvironment>;
  list_installed_skills: Command<InstalledSkill[]>;
  search_skills: Command<SearchPage[], { query: string; source: MarketSource; page: number }>;
  get_skill_detail: Command<SkillDetail, { identity: SkillIdentity }>;
  read_prepared_skill: Command<string, Candidate>;
  prepare_skill_install: Command<PreparedInstall, { identity: SkillIdentity }>;
  prepare_local_skill: Command<PreparedInstall, { fileName: string; dataBase64: string }>;
  commit_skill_install: Command<
    InstalledSkill,
    Candidate & { targetId: string; updateId: string | null; customTargetPath: string | null }
  >;
  discard_skill_install: Command<null, { token: string }>;
  check_skill_update: Command<SkillUpdate, { id: string }>;
  uninstall_skill: Command<null, { id: string }>;
  open_skill_directory: Command<null, { id: string }>;
  "plugin:event|listen": Command<number, { event: keyof Events }>;
}

export interface Events {
  "codex-install-progress": Progress;
  "launcher-update-progress": Progress;
  "remote-channels-updated": null;
}
