// A row's machine chip: the alias a user gave the row's machine, unless it
// is the row's own name (then it says nothing new). A machine without an
// alias gets no chip: a hostname on every row would crowd the list.
// eslint-disable-next-line no-control-regex -- control characters are dropped
const CONTROL = /[\u0000-\u001f\u007f]/g;

export function rowMachineChip(rowAlias: string, machineAlias: string | null | undefined): string {
  const shown = (machineAlias ?? "").replace(CONTROL, "").trim();
  if (!shown || shown.toLocaleLowerCase("zh-CN") === rowAlias.trim().toLocaleLowerCase("zh-CN")) return "";
  return shown;
}
