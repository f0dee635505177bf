// Rights of each team role (what the screens show or refuse) and the role labels shown beside names.

/** The rights that a role gives. */
export interface DroitsRole {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

const DROITS_PAR_ROLE: Readonly<Record<string, DroitsRole>> = {
  proprietaire: { peutEcrire: true, peutSupprimer: true, peutGererEquipe: true, peutGererParametres: true, peutVoirAudit: true },
  gestionnaire: { peutEcrire: true, peutSupprimer: true, peutGererEquipe: false, peutGererParametres: false, peutVoirAudit: true },
  operateur: { peutEcrire: true, peutSupprimer: false, peutGererEquipe: false, peutGererParametres: false, peutVoirAudit: false },
};

const AUCUN_DROIT: DroitsRole = {
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
};

/** Rights of a role; any unknown or missing role (a reader's included) gets none. */
export function droitsDuRole(role: unknown): DroitsRole {
  // Own-property lookup only: a role named "toString" or "__proto__" must not pick up anything.
  const droits =
    typeof role === 'string' && Object.prototype.hasOwnProperty.call(DROITS_PAR_ROLE, role)
      ? DROITS_PAR_ROLE[role]
      : AUCUN_DROIT;
  return { ...droits };
}

export function libelleRole(role: unknown): string {
  switch (role) {
    case 'proprietaire':
      return 'Propriétaire';
    case 'gestionnaire':
      return 'Gestionnaire';
    case 'operateur':
      return 'Opérateur';
    default:
      return 'Lecteur';
  }
}
