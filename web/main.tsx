// Mounts the application root once, with the subsystems that plug into it.
import { render } from 'preact';
import { Application, type RaccordsApplication } from './shell';
import { raccordsSession } from './session';
import { moteurDocuments } from './documents';
import { raccordsMisesAJour } from './updates';
import './shell/style.css';

const raccords: RaccordsApplication = {
  ...raccordsSession,
  documents: moteurDocuments,
  ...raccordsMisesAJour,
};

render(<Application raccords={raccords} />, document.getElementById('root')!);
