import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

// The page lives in src/ui (index.html is its entry); the other page modules are imported from there.
// The build output folder is given by the CMake build (LUMATROVE_PAGE_OUT), or dist/page by default.
// LUMATROVE_ENGINE_WASM points at the engine's WebAssembly module built by CMake.
export default defineConfig({
  root: resolve(__dirname, 'src/ui'),
  base: '/',
  publicDir: resolve(__dirname, 'assets/public'),
  resolve: {
    alias: {
      'engine-wasm': process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, 'build/release/engine/lumatrove_engine.wasm'),
    },
  },
  build: {
    outDir: process.env.LUMATROVE_PAGE_OUT ?? resolve(__dirname, 'dist/page'),
    emptyOutDir: true,
    target: 'es2020',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  test: {
    root: __dirname,
    include: ['tests/page/**/*.test.ts'],
    environment: 'node',
  },
});
