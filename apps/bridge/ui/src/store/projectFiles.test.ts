import { describe, expect, it } from 'vitest';
import { graph } from '../testing/graphs';
import { checkProjectText, defaultFileName, downloadName, fileName, folderName, projectFileText } from './projectFiles';

describe('file names', () => {
  it.each([
    { path: null, name: 'untitled.plivon' },
    { path: '/home/ana/shows/club.plivon', name: 'club.plivon' },
    { path: 'C:\\Shows\\arena.json', name: 'arena.json' },
    { path: 'bare.plivon', name: 'bare.plivon' },
    { path: '/home/ana/shows/', name: 'untitled.plivon' },
  ])('default name of $path is $name', ({ path, name }) => {
    expect(defaultFileName(path)).toBe(name);
  });

  it.each([
    { name: 'untitled.plivon', file: 'untitled.plivon' },
    { name: 'show.json', file: 'show.json' },
    { name: 'SHOW.JSON', file: 'SHOW.JSON' },
    { name: 'Show.Plivon', file: 'Show.Plivon' },
    { name: 'show', file: 'show.plivon' },
    { name: 'show.json.bak', file: 'show.json.bak.plivon' },
  ])('a download of $name is named $file', ({ name, file }) => {
    expect(downloadName(name)).toBe(file);
  });

  it.each([
    { path: '/home/ana/shows/club.plivon', file: 'club.plivon', folder: '/home/ana/shows' },
    { path: '/club.plivon', file: 'club.plivon', folder: '/' },
    { path: 'club.plivon', file: 'club.plivon', folder: '' },
  ])('$path splits into folder and file', ({ path, file, folder }) => {
    expect([folderName(path), fileName(path)]).toEqual([folder, file]);
  });
});

describe('checking a chosen project file', () => {
  const valid = { version: 2, sources: [], outputs: [], routes: [], master: { level: 255 } };
  it.each([
    { name: 'not JSON', text: '{"version": 2,', reason: 'not valid JSON' },
    { name: 'empty file', text: '', reason: 'not valid JSON' },
    { name: 'an array', text: '[]', reason: 'not a Plivon project file' },
    { name: 'null', text: 'null', reason: 'not a Plivon project file' },
    { name: 'version as text', text: JSON.stringify({ ...valid, version: '2' }), reason: 'not a Plivon project file' },
    { name: 'no routes', text: JSON.stringify({ ...valid, routes: undefined }), reason: 'not a Plivon project file' },
    { name: 'master as a list', text: JSON.stringify({ ...valid, master: [] }), reason: 'not a Plivon project file' },
    { name: 'a legacy configuration', text: JSON.stringify({ artnet: { universes: {} } }), reason: 'not a Plivon project file' },
  ])('refuses $name', ({ text, reason }) => {
    expect(checkProjectText(text)).toEqual({ ok: false, reason });
  });

  it('accepts a graph and leaves the rest to the shell', () => {
    expect(checkProjectText(JSON.stringify(valid))).toEqual({ ok: true, value: valid });
  });
});

it('writes project files indented by two spaces, empty view left out', () => {
  const text = projectFileText(graph());
  expect(text).toContain('\n  "version": 2,\n');
  expect(text).not.toContain('"view"');
  expect(JSON.parse(text)).toEqual(graph());
});
