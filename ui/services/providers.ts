// Every model call of the interface goes through here.

export { chatProviders, type ChatProvider } from "./chat-providers";
export { callParserModel, TruncatedAnswerError } from "./parser-model";
export { providerLabels, betterModels } from "./provider-labels";
export { cleanModelJson } from "./model-json";
export { MISSING_ANTHROPIC_KEY, MISSING_GOOGLE_KEY, MISSING_OPENAI_KEY } from "./provider-keys";
export { VendorError } from "./vendors/http-client";
