// A task window's start: the newest payload an opener handed over, checked
// against the account this window loads itself (no token travels with it).
import { lazy, Suspense, useEffect, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { profiles } from "#/platform/profiles";
import { loadTaskWindowAccount, subscribeTaskWindow, type TaskWindowAccount, type TaskWindowPayload } from "#/platform/windows/taskWindow";
import { PlaceholderBody } from "./WindowPlaceholders";
import "./texts";

const TaskPage = lazy(() => import("#/features/tasks/detail/TaskPage").then((m) => ({ default: m.TaskPage })));

export function TaskWindowView() {
  const { t } = useTranslation();
  const [shown, setShown] = useState<{ payload: TaskWindowPayload; account: TaskWindowAccount } | null>(null);
  useEffect(() => {
    let latest = 0;
    return subscribeTaskWindow((payload) => {
      const turn = ++latest;
      void loadTaskWindowAccount(payload, profiles).then((account) => {
        if (turn === latest) setShown({ payload, account });
      });
    });
  }, []);
  const c = theme.colors;
  if (!shown) return <PlaceholderBody testId="task-window" title={t("app.placeholder.taskWindow")}>{t("app.placeholder.taskWaiting")}</PlaceholderBody>;
  const { payload, account } = shown;
  if (account.ok)
    return (
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: c.card }}>
        <div data-testid="task-window-task" data-task-id={payload.taskId} data-task-title={payload.title} hidden />
        <Suspense fallback={null}>
          <TaskPage cfg={account.config} taskId={payload.taskId} />
        </Suspense>
      </div>
    );
  return (
    <PlaceholderBody testId="task-window" title={payload.title || t("windows.task.untitled")}>
      <div data-testid="task-window-task" data-task-id={payload.taskId} data-task-title={payload.title} style={{ fontSize: 13, color: c.textSecondary }}>
        {account.ok ? payload.taskId : <span role="alert" style={{ color: c.failed }}>{account.error}</span>}
      </div>
    </PlaceholderBody>
  );
}
