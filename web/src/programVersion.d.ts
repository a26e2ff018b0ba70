// The program's version, put in by the build (vite.config.ts) from package.json.
declare const __RAVO_PROGRAM_VERSION__: string;
