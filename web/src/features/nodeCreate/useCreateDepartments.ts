// The departments the creation screen offers: asked of the Hub only when it
// places new nodes, and read once per screen.
import { useEffect, useState } from "react";
import { fetchAuthMe, pickDefaultNetworkId } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { fetchHubHealthCapabilities } from "#/hub/identity";
import { fetchOrg } from "#/hub/org/departments";
import { CREATE_NODE_DEPARTMENT_CAPABILITY, defaultDepartment, departmentChoices, deptScopeFor, type DepartmentChoice } from "./departments";

export interface CreateDepartments {
  // Whether the creation sends a department at all.
  offered: boolean;
  choices: DepartmentChoice[];
  defaultId: string | null;
}

const NONE: CreateDepartments = { offered: false, choices: [], defaultId: null };

export async function loadCreateDepartments(cfg: HubConfig): Promise<CreateDepartments> {
  const capabilities = await fetchHubHealthCapabilities(cfg);
  if (!capabilities.includes(CREATE_NODE_DEPARTMENT_CAPABILITY)) return NONE;
  const me = await fetchAuthMe(cfg);
  const networkId = cfg.networkId ?? pickDefaultNetworkId(me);
  if (!networkId) return NONE;
  const tree = await fetchOrg(cfg, networkId);
  if (!tree) return NONE;
  const scope = deptScopeFor(me, networkId, tree);
  const choices = departmentChoices(tree, scope);
  return { offered: true, choices, defaultId: defaultDepartment(choices, scope) };
}

export function useCreateDepartments(cfg: HubConfig): CreateDepartments {
  const [state, setState] = useState<CreateDepartments>(NONE);
  useEffect(() => {
    let live = true;
    // A Hub that cannot say creates the node without a department, as before.
    loadCreateDepartments(cfg).then(
      (next) => live && setState(next),
      () => live && setState(NONE),
    );
    return () => {
      live = false;
    };
  }, [cfg]);
  return state;
}
