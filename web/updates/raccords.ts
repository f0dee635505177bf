// What the updates subsystem plugs into the application root: the reminder and the welcome
// read once at mount, and the welcome's acknowledgement. The screen itself is loaded by the
// registry on its first opening.
import type { RaccordsApplication } from '../shell';
import { acquitterBienvenueMaj, rappelMajDu, versionNouvellementInstallee } from './rappel';

export const raccordsMisesAJour = {
  valeursInitiales: () => ({ rappelMiseAJour: rappelMajDu(), versionInstallee: versionNouvellementInstallee() }),
  acquitterBienvenueMaj,
} satisfies RaccordsApplication;
