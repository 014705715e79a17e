// What WebKit gives the scripts the native shell injects: one handler per name
// registered on the native side.

interface WebKitMessageHandler {
  postMessage(message: unknown): Promise<string>;
}

interface Window {
  webkit?: { messageHandlers: Record<string, WebKitMessageHandler> };
}
