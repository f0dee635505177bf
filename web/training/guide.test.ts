import { describe, expect, it } from 'vitest';
import type { DefinitionModule } from '../catalogue/modele';
import { modulesMetier } from '../catalogue/modules-metier';
import { texteRelu } from '../documents/lecture-pdf.test-outils';
import { pdfBase64DocumentA4 } from '../documents/pdf';
import { structureParDefaut } from '../settings';
import { champsEtapeAide, documentGuide, nomFichierGuide, sectionsGuide } from './guide';

const module1 = modulesMetier[0] as DefinitionModule;
const sansObligatoire = (champs: DefinitionModule['champs']) => champs.map((c) => ({ ...c, obligatoire: false }));

describe('user guide and help topics', () => {
  it('three general sections then one per module, with its document and its first six fields', () => {
    const sections = sectionsGuide(modulesMetier);
    expect(sections).toHaveLength(3 + modulesMetier.length);
    expect(sections.slice(0, 3).map((s) => s.encadre)).toEqual(['simple', 'simple', 'simple']);
    expect(sections[3]).toMatchObject({
      titre: `Module : ${module1.nom} (${module1.objetCentral})`,
      paragraphes: [
        `Document officiel associé : ${module1.documents[0]!.nom}.`,
        `Champs principaux : ${module1.champs.slice(0, 6).map((c) => c.libelle).join(', ')}.`,
      ],
    });
    expect(sections[3]?.points).toHaveLength(3);
  });

  it.each<[string, Partial<DefinitionModule>, string, string]>([
    ['fewer than six fields: all listed; no document: "Pièce A4"', { champs: module1.champs.slice(0, 2), documents: [] }, `Champs principaux : ${module1.champs.slice(0, 2).map((c) => c.libelle).join(', ')}.`, 'Document officiel associé : Pièce A4.'],
  ])('%s', (_cas, partiel, champs, document) => {
    const [section] = sectionsGuide([{ ...module1, ...partiel }]).slice(3);
    expect(section?.paragraphes).toEqual([document, champs]);
  });

  it('the help step names the required fields, else the first four', () => {
    expect(champsEtapeAide(module1)).toBe(module1.champs.filter((c) => c.obligatoire).map((c) => c.libelle).join(', '));
    expect(champsEtapeAide({ champs: sansObligatoire(module1.champs) })).toBe(module1.champs.slice(0, 4).map((c) => c.libelle).join(', '));
  });

  it('the guide document reads back from its PDF', async () => {
    const guide = documentGuide({ sections: sectionsGuide(modulesMetier), structure: structureParDefaut, orientation: 'portrait', aujourdhui: '13/12/2026' });
    expect(guide).toMatchObject({ reference: 'AIDE-QMV', sousTitre: 'Manuel pratique pas-à-pas · Version 2.2.0', signable: false });
    expect(nomFichierGuide).toBe('Guide-Aide-qmv.pdf');
    const texte = texteRelu((await pdfBase64DocumentA4(guide)).base64 ?? '');
    expect(texte).toContain("GUIDE D'UTILISATION HORS LIGNE — KESTRO OMBREVAL PRO");
    expect(texte).toContain('Réf. : AIDE-QMV');
    expect(texte).toContain(`Module : ${modulesMetier[4]!.nom}`);
  }, 30_000);
});
