import { afterEach, describe, expect, it } from 'vitest';
import { journalNouveautes, lireJournalNouveautes, notesDeVersion } from './journal-nouveautes';

const versionsEmbarquees = journalNouveautes.versions;
afterEach(() => {
  journalNouveautes.versions = versionsEmbarquees;
});

describe('release journal', () => {
  it('is read as the screen shows it', () => {
    const journal = lireJournalNouveautes();
    expect(journal).toMatchObject({
      application: 'KESTRO Ombreval Pro',
      slug: 'ombreval',
      derniere_version: '2.2.0',
      date_publication: '02/12/2026',
      garantie: 'Installer une nouvelle version garde tous vos dossiers et vos réglages.',
    });
    expect(journal.versions[0].changements.map((c) => c.categorie)).toEqual([
      'Nouveautés',
      'Nouveautés',
      'Nouveautés',
      'Nouveautés',
      'Améliorations',
      'Corrections',
    ]);
  });

  it('names the installed version in its newest entry, whatever the entry says', () => {
    journalNouveautes.versions = [{ ...notesDeVersion[0], version: '2.1.0' }, { ...notesDeVersion[0], version: '2.0.0' }];
    const journal = lireJournalNouveautes();
    expect(journal.versions.map((v) => v.version)).toEqual(['2.2.0', '2.0.0']);
    expect(journalNouveautes.versions[0].version).toBe('2.1.0'); // the embedded journal is untouched
  });

  it('has a default publication date when empty', () => {
    journalNouveautes.versions = [];
    expect(lireJournalNouveautes()).toMatchObject({ date_publication: '01/12/2026', versions: [] });
  });
});
