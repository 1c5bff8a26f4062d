PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE kvalitor_schema (version INTEGER NOT NULL);
INSERT INTO kvalitor_schema VALUES(1);
CREATE TABLE sittings (
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  personal_number INTEGER NOT NULL,
  name TEXT NOT NULL,
  mark INTEGER NOT NULL,
  score INTEGER NOT NULL,
  tasks INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  sat_on TEXT NOT NULL
);
INSERT INTO sittings VALUES(1,'87d530d3a41dd08ecf0648a03601e481a0bfa2e09d36c9aedc1bd407471c5833',7,'Лев Ёжиков',2,0,1,5,'2024-03-04');
INSERT INTO sittings VALUES(2,'3b51eb3527e24165dee033987c1798b70889a5b2e48cc969f62c4d6a4abc37a9',8,'Мира',5,1,1,12,'2024-03-04');
CREATE TABLE answers (
  sitting_id INTEGER NOT NULL REFERENCES sittings (id),
  position INTEGER NOT NULL,
  task INTEGER NOT NULL,
  answer TEXT NOT NULL,
  region INTEGER,
  seconds INTEGER
);
INSERT INTO answers VALUES(1,0,0,'time out',NULL,NULL);
INSERT INTO answers VALUES(2,0,0,'correct',NULL,12);
CREATE TABLE sources (
  sitting_id INTEGER NOT NULL REFERENCES sittings (id),
  file TEXT NOT NULL,
  byte_offset INTEGER NOT NULL,
  station TEXT NOT NULL,
  collected_at TEXT NOT NULL,
  UNIQUE (sitting_id, file, byte_offset)
);
INSERT INTO sources VALUES(1,'/tmp/kvalitor-lab/station1/kvaler.res',0,'station1','2027-01-02T07:21:57Z');
INSERT INTO sources VALUES(2,'/tmp/kvalitor-lab/station1/kvaler.res',560,'station1','2027-01-02T07:21:57Z');
INSERT INTO sources VALUES(1,'/tmp/kvalitor-lab/station1/kvaler.res',1120,'station1','2027-01-02T07:21:57Z');
INSERT INTO sources VALUES(1,'/tmp/kvalitor-lab/station2/kvaler.res',0,'station2','2027-01-02T07:21:57Z');
INSERT INTO sources VALUES(2,'/tmp/kvalitor-lab/station2/kvaler.res',560,'station2','2027-01-02T07:21:57Z');
INSERT INTO sources VALUES(1,'/tmp/kvalitor-lab/station2/kvaler.res',1120,'station2','2027-01-02T07:21:57Z');
CREATE INDEX answers_by_sitting ON answers (sitting_id, position);
CREATE INDEX sittings_by_person ON sittings (personal_number);
COMMIT;
