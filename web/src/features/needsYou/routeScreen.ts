// The screen a needs-you item opens.
import type { ScreenState } from "#/features/shell/screenState";
import type { NeedsYouRoute } from "./model";

export function needsYouScreen(route: Exclude<NeedsYouRoute, null>): ScreenState {
  switch (route.kind) {
    case "chat":
      return { name: "chat", alias: route.alias, networkId: route.networkId || undefined };
    case "dm":
      return { name: "dm", alias: route.username };
    case "node":
      return { name: "nodeInfo", alias: route.alias };
    case "skillReview":
      return { name: "hubSkills", tab: "pending" };
  }
}
