import { defineConfig } from "vitest/config";

// The desktop shell serves dist/ as-is, so the build is kept to a fixed
// shape: index.html plus one hashed script and one hashed stylesheet.
export default defineConfig({
  base: "/",
  publicDir: false,
  esbuild: {
    jsx: "automatic",
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // A zone west of UTC, so tests tell a UTC calendar day from a local one.
    env: { TZ: "America/New_York" },
  },
});
