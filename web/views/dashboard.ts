// The actions whose answer is a fresh dashboard share one shape.

import { invoke } from "../bridge";
import { runBusy, success } from "../page";
import type { CompanionDashboardDto, CompanionOptions } from "../protocol";
import { applyDashboard, type Notice } from "../state";

/** Work for `runBusy`: takes the call's dashboard in, and gives the notice. A text is a success. */
export function takeDashboard(
  call: () => Promise<CompanionDashboardDto>,
  notice: string | ((dashboard: CompanionDashboardDto) => Notice),
) {
  return async () => {
    const dashboard = await call();
    applyDashboard(dashboard);
    return typeof notice === "string" ? success(notice) : notice(dashboard);
  };
}

export const readDashboard = () => invoke("get_companion_dashboard", {});

export function onSaveOptions(changes: CompanionOptions) {
  const save = () => invoke("set_companion_options", changes);
  runBusy("options", takeDashboard(save, "启动器设置已保存。"), { errorPrefix: "保存设置失败：" });
}
