import { describe, expect, it } from 'vitest';
import { lireNombre, lireNombreSiLisible } from './lecture-nombre';

describe('lireNombre', () => {
  it.each<[unknown, number]>([
    [42, 42],
    [-3.25, -3.25],
    [0, 0],
    ['42', 42],
    ['  42  ', 42],
    ['\t-7.5\n', -7.5],
    ['+3', 3],
    ['.5', 0.5],
    ['5.', 5],
    ['0012', 12],
    ['', 0],
    ['   ', 0],
    ['1,5', 0],
    ['1 000', 0],
    ['1e3', 0],
    ['0x10', 0],
    ['Infinity', 0],
    ['12abc', 0],
    ['--1', 0],
    ['.', 0],
    [true, 1],
    [false, 0],
    [null, 0],
    [undefined, 0],
    [NaN, 0],
    [Infinity, 0],
    [-Infinity, 0],
    [{}, 0],
    [[7], 0],
  ])('%j reads %d', (valeur, nombre) => {
    expect(lireNombre(valeur)).toBe(nombre);
  });
});

describe('lireNombreSiLisible', () => {
  it.each<[unknown, number | undefined]>([
    [42, 42],
    [' -7.5 ', -7.5],
    ['', 0],
    [undefined, 0],
    [null, 0],
    [false, 0],
    [true, 1],
    ['1,5', undefined],
    ['1 000', undefined],
    ['abc', undefined],
    [NaN, undefined],
    [Infinity, undefined],
    [{}, undefined],
  ])('%j reads %j', (valeur, nombre) => {
    expect(lireNombreSiLisible(valeur)).toBe(nombre);
  });
});
