// The devices page's data: the sessions list, loaded when the page opens and
// whenever the account's server or token changes, and the two sign-out
// operations, each followed by a reload whatever its answer.
import { useCallback, useEffect, useRef, useState } from "react";
import { fetchLoginSessions, revokeLoginSession, revokeOtherLoginSessions, type SessionsResult } from "#/hub/account/sessions";
import type { HubConfig } from "#/hub/config";
import { t } from "#/i18n/translate";

export type SessionsView = { kind: "loading" } | SessionsResult;

export interface LoginSessionsState {
  view: SessionsView;
  reload: () => void;
  notice: { ok: boolean; text: string } | null;
  busy: boolean;
  revokeOne: (tokenId: string) => Promise<void>;
  revokeOthers: () => Promise<void>;
}

export function useLoginSessions(cfg: HubConfig): LoginSessionsState {
  const { serverUrl, token } = cfg;
  const accountKey = `${serverUrl}\u0000${token}`;
  // Results are kept with the account they belong to, so a changed server
  // or token reads as loading until its own answer arrives.
  const [loaded, setLoaded] = useState<{ key: string; result: SessionsResult } | null>(null);
  const [notice, setNotice] = useState<{ key: string; ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [generation, setGeneration] = useState(0);
  const account = useRef(cfg);
  useEffect(() => {
    account.current = cfg;
  });

  useEffect(() => {
    let live = true;
    void fetchLoginSessions({ ...account.current, serverUrl, token }).then((result) => {
      if (live) setLoaded({ key: accountKey, result });
    });
    return () => {
      live = false;
    };
  }, [accountKey, serverUrl, token, generation]);

  const reload = useCallback(() => setGeneration((g) => g + 1), []);

  const revokeOne = useCallback(
    async (tokenId: string) => {
      setBusy(true);
      setNotice(null);
      const result = await revokeLoginSession(account.current, tokenId);
      if (!result.ok) setNotice({ key: accountKey, ok: false, text: t("devices.revokeFailed", { msg: result.message }) });
      setBusy(false);
      reload();
    },
    [accountKey, reload],
  );

  const revokeOthers = useCallback(async () => {
    setBusy(true);
    setNotice(null);
    const result = await revokeOtherLoginSessions(account.current);
    setNotice(
      result.ok
        ? { key: accountKey, ok: true, text: t("devices.othersDone", { n: result.revoked ?? 0 }) }
        : { key: accountKey, ok: false, text: t("devices.revokeFailed", { msg: result.message }) },
    );
    setBusy(false);
    reload();
  }, [accountKey, reload]);

  const view: SessionsView = loaded && loaded.key === accountKey ? loaded.result : { kind: "loading" };
  const shownNotice = notice && notice.key === accountKey ? { ok: notice.ok, text: notice.text } : null;
  return { view, reload, notice: shownNotice, busy, revokeOne, revokeOthers };
}
