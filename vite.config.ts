import { defineConfig, type Plugin } from 'vitest/config';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// The engine's WebAssembly module, built by CMake; LUMATROVE_ENGINE_WASM says where.
const engineWasmPath =
  process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, 'build/release/engine-wasm/lumatrove_engine.wasm');

// `import engineWasmBase64 from 'engine-wasm'` gives the module's bytes in Base64, so the page stays
// one script bundle and needs no request of its own for the engine.
function engineWasm(): Plugin {
  const id = '\0engine-wasm';
  return {
    name: 'lumatrove-engine-wasm',
    resolveId: (source) => (source === 'engine-wasm' ? id : null),
    load(moduleId) {
      if (moduleId !== id) return null;
      this.addWatchFile(engineWasmPath);
      return `export default ${JSON.stringify(readFileSync(engineWasmPath).toString('base64'))};`;
    },
  };
}

// The page lives in src/page (index.html is its entry, ui/main.ts its script).
// The build output folder is given by the CMake build (LUMATROVE_PAGE_OUT), or dist/page by default.
export default defineConfig({
  root: resolve(__dirname, 'src/page'),
  base: '/',
  publicDir: resolve(__dirname, 'assets/public'),
  plugins: [engineWasm()],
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
