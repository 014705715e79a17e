// What the analysis and export dialogs send about the active session: its atoms
// as one context text, the token estimate with the user's own text added, and
// whether that nears the token budget. Made in a component's script, it follows
// the stores for as long as the component lives.
import { buildSessionContext, estimateSessionTokens } from "../../services/sessionContext";
import { atoms } from "../../stores/atoms.svelte";
import { sessions } from "../../stores/sessions.svelte";
import { settings } from "../../stores/settings.svelte";
import { isLargeSession } from "./sessionSummary";

export interface SessionRequest {
  readonly atomCount: number;
  readonly context: string;
  readonly estimate: number;
  readonly large: boolean;
}

export function sessionRequest(userText: () => string): SessionRequest {
  const sessionAtoms = $derived.by(() => {
    const id = sessions.activeSessionId;
    return id === null ? [] : atoms.atomsOfSession(id);
  });
  const context = $derived(buildSessionContext(sessionAtoms));
  const estimate = $derived(estimateSessionTokens(context, userText()));
  const large = $derived(isLargeSession(estimate, settings.tokenBudget));
  return {
    get atomCount() {
      return sessionAtoms.length;
    },
    get context() {
      return context;
    },
    get estimate() {
      return estimate;
    },
    get large() {
      return large;
    },
  };
}
