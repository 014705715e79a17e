// Every model call of the interface goes through here.

export { chatProviders, type ChatProvider } from "./chatProviders";
export { callParserModel, TruncatedAnswerError } from "./parserModel";
export { providerLabels, betterModels } from "./providerLabels";
export { cleanModelJson } from "./modelJson";
export { MISSING_ANTHROPIC_KEY, MISSING_GOOGLE_KEY, MISSING_OPENAI_KEY } from "./providerKeys";
export { VendorError } from "./vendors/httpClient";
