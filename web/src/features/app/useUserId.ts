import { useEffect, useState } from "react";
import { fetchAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/platform/hubConfig";

// The signed-in person's user id from who-am-I, for the user-event host;
// undefined until it answers and for another account's answer.
export function useUserId(cfg: HubConfig): string | undefined {
  const [me, setMe] = useState<{ key: string; userId?: string }>({ key: "" });
  const key = `${cfg.serverUrl}\u0000${cfg.token}`;
  useEffect(() => {
    let alive = true;
    fetchAuthMe(cfg).then(
      (answer) => alive && setMe({ key, userId: (answer as { user_id?: string }).user_id ?? answer.user?.user_id }),
      () => {},
    );
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the account's identity is its server and token
  }, [key]);
  return me.key === key ? me.userId : undefined;
}
