import { defineConfig } from 'vite';

// The front end is one page: web/index.html, built into dist/ at the repository root.
export default defineConfig({
  root: 'web',
  base: './',
  publicDir: 'public',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: { outDir: '../dist', emptyOutDir: true, target: 'es2020', assetsInlineLimit: 0 },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx'],
    environment: 'node',
  },
});
