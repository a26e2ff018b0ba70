// The error of every task-board request: a message to show (Chinese, as the
// Hub client writes it; screens translate it) and the HTTP status, 0 for a
// deadline or a request that got no answer.
export class RequirementsHubError extends Error {
  readonly status: number;
  readonly code?: string;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = "RequirementsHubError";
    this.status = status;
    this.code = code;
  }
}

export const isRequirementsHubError = (e: unknown): e is RequirementsHubError => e instanceof RequirementsHubError;
