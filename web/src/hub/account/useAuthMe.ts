// Who-am-I for a screen that decides by it: undefined until the answer
// arrives, null when it could not be read. The read itself is cached by
// fetchAuthMe, so screens that each ask cost one request.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchAuthMe, type AuthMe } from "./authMe";

export function useAuthMe(cfg: HubConfig): AuthMe | null | undefined {
  const [me, setMe] = useState<AuthMe | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    fetchAuthMe(cfg).then(
      (answer) => live && setMe(answer),
      () => live && setMe(null),
    );
    return () => {
      live = false;
    };
  }, [cfg]);
  return me;
}
