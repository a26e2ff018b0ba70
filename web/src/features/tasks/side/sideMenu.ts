// The menus of the sidebar's project and tag rows: what each offers for
// what the Hub and the viewer's rights allow.
import type { PointMenuItem } from "#/ui/PointMenu";

export type ProjectMenuId = "newProject" | "newChild" | "copyName" | "rename" | "color" | "archive";
export type TagMenuId = "newChild" | "copyName" | "rename" | "color" | "delete";

export function projectMenuItems(o: { tree: boolean; canEdit: boolean }, label: (key: string) => string): PointMenuItem<ProjectMenuId>[] {
  const items: PointMenuItem<ProjectMenuId>[] = [{ id: "newProject", label: label("sideMenu.newProject") }];
  if (o.tree) items.push({ id: "newChild", label: label("sideMenu.newChildProject") });
  items.push({ id: "copyName", label: label("sideMenu.copyName") });
  if (o.canEdit) items.push({ id: "rename", label: label("sideMenu.rename") }, { id: "color", label: label("sideMenu.color") }, { id: "archive", label: label("sideMenu.archive"), danger: true });
  return items;
}

export function tagMenuItems(o: { manage: boolean; tree: boolean }, label: (key: string) => string): PointMenuItem<TagMenuId>[] {
  const items: PointMenuItem<TagMenuId>[] = [];
  if (o.manage && o.tree) items.push({ id: "newChild", label: label("sideMenu.newChildTag") });
  items.push({ id: "copyName", label: label("sideMenu.copyName") });
  if (o.manage) items.push({ id: "rename", label: label("sideMenu.rename") }, { id: "color", label: label("sideMenu.color") }, { id: "delete", label: label("sideMenu.delete"), danger: true });
  return items;
}
