/** What a dialog shows for a failure: the error's message, or a rejected text as it is. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  const message = (reason as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : String(reason);
}
