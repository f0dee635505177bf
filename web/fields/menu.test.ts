import { expect, test } from 'vitest';
import { rangApresToucheMenu } from './menu';

test.each([
  // Down and Up wrap at both ends.
  [0, 4, 'ArrowDown', 1],
  [3, 4, 'ArrowDown', 0],
  [2, 4, 'ArrowUp', 1],
  [0, 4, 'ArrowUp', 3],
  [2, 4, 'Home', 0],
  [1, 4, 'End', 3],
  // One item: every move stays on it.
  [0, 1, 'ArrowDown', 0],
  [0, 1, 'ArrowUp', 0],
  [0, 1, 'End', 0],
  // The focus on none of the items: Down takes the first, Up the last.
  [-1, 4, 'ArrowDown', 0],
  [-1, 4, 'ArrowUp', 3],
  // Other keys, or no item to go to.
  [1, 4, 'ArrowRight', null],
  [1, 4, 'Tab', null],
  [-1, 0, 'ArrowDown', null],
])('from item %i of %i, %s leads to %s', (rang, nombre, touche, attendu) => {
  expect(rangApresToucheMenu(rang, nombre, touche)).toBe(attendu);
});
