// The endpoints the build settled (vite.config.ts, from the environment).
declare const __RAVO_ENDPOINTS__: import("./endpoints").Endpoints;
