
SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

SET default_tablespace = '';

SET default_table_access_method = heap;

CREATE TABLE public.answers (
    sitting_id bigint NOT NULL,
    "position" integer NOT NULL,
    task integer NOT NULL,
    answer text NOT NULL,
    region integer,
    seconds integer,
    CONSTRAINT answers_answer_check CHECK ((answer = ANY (ARRAY['correct'::text, 'wrong'::text, 'time out'::text])))
);

CREATE TABLE public.kvalitor_schema (
    version integer NOT NULL
);

CREATE TABLE public.sittings (
    id bigint NOT NULL,
    digest text NOT NULL,
    personal_number integer NOT NULL,
    name text NOT NULL,
    mark integer NOT NULL,
    score integer NOT NULL,
    tasks integer NOT NULL,
    seconds integer NOT NULL,
    sat_on date NOT NULL
);

ALTER TABLE public.sittings ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.sittings_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);

CREATE TABLE public.sources (
    sitting_id bigint NOT NULL,
    file text NOT NULL,
    byte_offset bigint NOT NULL,
    station text NOT NULL,
    collected_at timestamp with time zone DEFAULT now() NOT NULL
);

INSERT INTO public.answers VALUES (1, 0, 0, 'time out', NULL, NULL);
INSERT INTO public.answers VALUES (2, 0, 0, 'correct', NULL, 12);

INSERT INTO public.kvalitor_schema VALUES (1);

INSERT INTO public.sittings OVERRIDING SYSTEM VALUE VALUES (1, '87d530d3a41dd08ecf0648a03601e481a0bfa2e09d36c9aedc1bd407471c5833', 7, 'Лев Ёжиков', 2, 0, 1, 5, '2024-03-04');
INSERT INTO public.sittings OVERRIDING SYSTEM VALUE VALUES (2, '3b51eb3527e24165dee033987c1798b70889a5b2e48cc969f62c4d6a4abc37a9', 8, 'Мира', 5, 1, 1, 12, '2024-03-04');

INSERT INTO public.sources VALUES (1, '/tmp/kvalitor-lab/station1/kvaler.res', 0, 'station1', '2027-01-02 07:22:11.865463+00');
INSERT INTO public.sources VALUES (2, '/tmp/kvalitor-lab/station1/kvaler.res', 560, 'station1', '2027-01-02 07:22:11.865463+00');
INSERT INTO public.sources VALUES (1, '/tmp/kvalitor-lab/station1/kvaler.res', 1120, 'station1', '2027-01-02 07:22:11.865463+00');
INSERT INTO public.sources VALUES (1, '/tmp/kvalitor-lab/station2/kvaler.res', 0, 'station2', '2027-01-02 07:22:11.883745+00');
INSERT INTO public.sources VALUES (2, '/tmp/kvalitor-lab/station2/kvaler.res', 560, 'station2', '2027-01-02 07:22:11.883745+00');
INSERT INTO public.sources VALUES (1, '/tmp/kvalitor-lab/station2/kvaler.res', 1120, 'station2', '2027-01-02 07:22:11.883745+00');

SELECT pg_catalog.setval('public.sittings_id_seq', 6, true);

ALTER TABLE ONLY public.answers
    ADD CONSTRAINT answers_pkey PRIMARY KEY (sitting_id, "position");

ALTER TABLE ONLY public.sittings
    ADD CONSTRAINT sittings_digest_key UNIQUE (digest);

ALTER TABLE ONLY public.sittings
    ADD CONSTRAINT sittings_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.sources
    ADD CONSTRAINT sources_sitting_id_file_byte_offset_key UNIQUE (sitting_id, file, byte_offset);

CREATE INDEX sittings_by_person ON public.sittings USING btree (personal_number);

ALTER TABLE ONLY public.answers
    ADD CONSTRAINT answers_sitting_id_fkey FOREIGN KEY (sitting_id) REFERENCES public.sittings(id);

ALTER TABLE ONLY public.sources
    ADD CONSTRAINT sources_sitting_id_fkey FOREIGN KEY (sitting_id) REFERENCES public.sittings(id);

