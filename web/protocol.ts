// The commands that the page calls and the records that they answer with, as far as it reads them.

export interface LauncherStateDto {
  provider_mode: "relay" | "official";
  brand_name: string;
  app_version: string;
  config_notice: string | null;
}

export interface CodexConfigSnapshot {
  codex_home: string;
}

export interface CompanionDashboardDto {
  launcher: LauncherStateDto;
  codex_config: CodexConfigSnapshot;
}

type NoArguments = Record<string, never>;

export interface Commands {
  get_companion_dashboard: { args: NoArguments; result: CompanionDashboardDto };
  "plugin:event|listen": { args: { event: string }; result: number };
}
