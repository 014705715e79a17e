// The sessions known to the running interface, the active one, each session's chat
// history for the run, the chat provider in use and the token budget. Memory only:
// callers store the records they change.
import type {
  ChatMessage,
  ParserMode,
  ProviderId,
  Session,
  SessionOrigin,
} from "../services/types";

export const TOKEN_WARNING_RATIO = 0.8;
export const MAX_CHAT_MESSAGES = 20;

export interface NewSessionOptions {
  origin?: SessionOrigin;
  query?: string;
  url?: string | null;
  subtitle?: string;
  parserMode?: ParserMode;
}

const OPTION_KEYS = ["origin", "query", "url", "subtitle", "parserMode"] as const;

function byDisplayOrder(a: Session, b: Session): number {
  if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
  return b.updated_at - a.updated_at;
}

export class SessionsStore {
  sessions = $state<Session[]>([]);
  activeSessionId = $state<string | null>(null);
  tokenBudget = $state(100000);
  activeModel = $state<ProviderId>("claude");
  #histories = $state<Record<string, ChatMessage[]>>({});

  activeSession = $derived(this.sessions.find((s) => s.id === this.activeSessionId) ?? null);
  // Array sort is stable, so records that tie keep their list order.
  sortedSessions = $derived([...this.sessions].sort(byDisplayOrder));
  tokenWarning = $derived(
    this.activeSession !== null &&
      this.activeSession.token_count / this.tokenBudget >= TOKEN_WARNING_RATIO,
  );

  #find(id: string): Session | undefined {
    return this.sessions.find((s) => s.id === id);
  }

  createSession(title: string, options: NewSessionOptions = {}): Session {
    const now = Date.now();
    const record = {
      id: crypto.randomUUID(),
      title,
      created_at: now,
      updated_at: now,
      pinned: false,
      token_count: 0,
    } as Session;
    for (const key of OPTION_KEYS) {
      if (options[key] !== undefined) Object.assign(record, { [key]: options[key] });
    }
    this.sessions.unshift(record);
    this.activeSessionId = record.id;
    this.#histories[record.id] = [];
    return this.#find(record.id)!;
  }

  addExistingSession(session: Session): void {
    this.sessions.unshift(session);
    this.activeSessionId = session.id;
    this.#histories[session.id] = [];
  }

  setActive(id: string): void {
    this.activeSessionId = id;
    if (!this.#histories[id]) this.#histories[id] = [];
  }

  getMessages(id: string): ChatMessage[] {
    return this.#histories[id] ?? [];
  }

  appendMessage(id: string, message: ChatMessage): void {
    const history = [
      ...(this.#histories[id] ?? []),
      { role: message.role, content: message.content },
    ];
    this.#histories[id] = history.slice(-MAX_CHAT_MESSAGES);
  }

  updateTokenCount(id: string, tokens: number): void {
    const session = this.#find(id);
    if (!session) return;
    session.token_count += tokens;
    session.updated_at = Date.now();
  }

  renameSession(id: string, title: string): void {
    const session = this.#find(id);
    if (session) session.title = title;
  }

  setSubtitle(id: string, subtitle: string): void {
    const session = this.#find(id);
    if (session) session.subtitle = subtitle;
  }

  togglePin(id: string): void {
    const session = this.#find(id);
    if (session) session.pinned = !session.pinned;
  }

  deleteSession(id: string): void {
    this.sessions = this.sessions.filter((s) => s.id !== id);
    delete this.#histories[id];
    if (this.activeSessionId === id) this.activeSessionId = this.sessions[0]?.id ?? null;
  }
}

export const sessions = new SessionsStore();
