// Where the update offer before sign-in goes; the update flow fills it in.
export function PreSignInUpdateRow() {
  return null;
}
