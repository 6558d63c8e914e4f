#!/usr/bin/python3
"""Velnor against scikit-learn on real tables, nothing tuned.

Each table is imported three times with a 20 % hold-out (utility import
--holdout 20 --seed S, S = 1, 2, 3); each problem is learned with
`analog NAME LEARN --validate 20` and with `--validate 20 --tries 4`, and
judged on its held-out cases with `analog NAME TEST --json`. scikit-learn
learns the same sample cases (NAME.chr) with its defaults on min-max scaled
inputs and is judged on the same held-out cases (NAME.tst): MLPClassifier
for classes, MLPRegressor and LinearRegression for a numeric target, each
MLP the mean of three random states.

The goals: for classes the held-out accuracy averaged over the three splits
within 1 point of the MLP's, no split more than 2 points below it; for a
numeric target the mean absolute error averaged over the splits within
10 % of the better of the linear regression and the MLP. Exit status 0
when every goal is met, 2 otherwise, 1 when something could not run.

The tables are made from scikit-learn's bundled datasets (digits, breast
cancer, wine, diabetes) and the iris table of examples/.

Usage: bench/compare_sklearn.py [--bin DIR] [--work DIR] [--tables a,b]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
from sklearn import datasets
from sklearn.linear_model import LinearRegression
from sklearn.neural_network import MLPClassifier, MLPRegressor
from sklearn.preprocessing import MinMaxScaler

HERE = os.path.dirname(os.path.abspath(__file__))
SPLITS = (1, 2, 3)


# --- The tables ------------------------------------------------------------------

def number(v):
    return str(int(v)) if float(v).is_integer() else repr(float(v))


def write_table(path, header, rows):
    with open(path, 'w', newline='') as f:
        f.write(','.join(header) + '\r\n')
        for r in rows:
            f.write(','.join(r) + '\r\n')


def make_tables(folder):
    d = datasets.load_digits()
    write_table(os.path.join(folder, 'digits.csv'), ['p%d' % i for i in range(64)] + ['digit'],
                [[number(v) for v in x] + ['d%d' % y] for x, y in zip(d.data, d.target)])
    c = datasets.load_breast_cancer()
    write_table(os.path.join(folder, 'cancer.csv'), list(c.feature_names) + ['diagnosis'],
                [[number(v) for v in x] + [c.target_names[y]] for x, y in zip(c.data, c.target)])
    w = datasets.load_wine()
    write_table(os.path.join(folder, 'wine.csv'), list(w.feature_names) + ['cultivar'],
                [[number(v) for v in x] + ['c%d' % y] for x, y in zip(w.data, w.target)])
    b = datasets.load_diabetes(scaled=False)
    write_table(os.path.join(folder, 'diabetes.csv'),
                ['age', 'sex', 'bmi', 'bp', 's1', 's2', 's3', 's4', 's5', 's6', 'progression'],
                [[number(v) for v in x] + [repr(float(y))] for x, y in zip(b.data, b.target)])
    shutil.copy(os.path.join(HERE, '..', 'examples', 'iris.csv'), os.path.join(folder, 'iris.csv'))


# --- Velnor -----------------------------------------------------------------------

def run(args, cwd, ok=(0,)):
    r = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if r.returncode not in ok:
        sys.exit('%s: status %d\n%s%s' % (' '.join(args), r.returncode, r.stdout, r.stderr))
    return r.stdout


def velnor_figure(bin_dir, name, cwd, options):
    """Learns NAME with the options; the held-out figure and the wall time."""
    for ext in ('.net',):
        if os.path.exists(os.path.join(cwd, name + ext)):
            os.remove(os.path.join(cwd, name + ext))
    start = time.monotonic()
    run([os.path.join(bin_dir, 'analog'), name, 'LEARN'] + options, cwd, ok=(0, 3))
    seconds = time.monotonic() - start
    report = json.loads(run([os.path.join(bin_dir, 'analog'), name, 'TEST', '--json'], cwd))
    if 'accuracy' in report:
        return report['accuracy'] * 100, seconds
    return list(report['mae'].values())[0], seconds


# --- scikit-learn -------------------------------------------------------------------

def read_cases(path):
    lines = open(path).read().split('\n')
    n = int(lines[0].split()[0])
    x = [[float(v) for v in lines[1 + 2 * i].split()] for i in range(n)]
    y = [[float(v) for v in lines[2 + 2 * i].split()] for i in range(n)]
    return np.array(x), np.array(y)


def sklearn_figures(cwd, name):
    """Classes: the MLP's accuracy; a numeric target: (linear MAE, MLP MAE)."""
    warnings.filterwarnings('ignore')
    x, y = read_cases(os.path.join(cwd, name + '.chr'))
    xt, yt = read_cases(os.path.join(cwd, name + '.tst'))
    scale = MinMaxScaler().fit(x)
    x, xt = scale.transform(x), scale.transform(xt)
    if y.shape[1] > 1:
        return np.mean([(MLPClassifier(random_state=s).fit(x, y.argmax(1)).predict(xt) == yt.argmax(1)).mean() * 100
                        for s in range(3)])
    linear = np.abs(LinearRegression().fit(x, y[:, 0]).predict(xt) - yt[:, 0]).mean()
    mlp = np.mean([np.abs(MLPRegressor(random_state=s).fit(x, y[:, 0]).predict(xt) - yt[:, 0]).mean()
                   for s in range(3)])
    return linear, mlp


# --- The comparison ---------------------------------------------------------------------

def compare(bin_dir, work, tables):
    make_tables(work)
    met = True
    times = {'one': 0.0, 'tries': 0.0}
    print('%-9s %5s  %18s  %12s  %12s' % ('table', 'split', 'scikit-learn', 'validate 20', '+ tries 4'))
    for table in tables:
        rows = []
        for s in SPLITS:
            name = '%s%d' % (table[:5], s)
            folder = os.path.join(work, name)
            os.makedirs(folder, exist_ok=True)
            shutil.copy(os.path.join(work, table + '.csv'), folder)
            run([os.path.join(bin_dir, 'utility'), 'import', table + '.csv', name, '--holdout', '20', '--seed', str(s)],
                folder)
            reference = sklearn_figures(folder, name)
            one, t1 = velnor_figure(bin_dir, name, folder, ['--validate', '20'])
            tries, t4 = velnor_figure(bin_dir, name, folder, ['--validate', '20', '--tries', '4'])
            times['one'] += t1
            times['tries'] += t4
            rows.append((reference, one, tries))
            shown = ('%.2f %%' % reference) if not isinstance(reference, tuple) else \
                ('MAE %.2f / %.2f' % reference)
            unit = '' if isinstance(reference, tuple) else ' %'
            print('%-9s %5d  %18s  %10.2f%s  %10.2f%s' % (table, s, shown, one, unit, tries, unit))
        met &= judge(table, rows)
    print('wall time of the --validate 20 runs: %.2f s one try, %.2f s with --tries 4 (%.2fx)' %
          (times['one'], times['tries'], times['tries'] / times['one']))
    return met


def judge(table, rows):
    """Prints the averages and whether the goals were met."""
    if isinstance(rows[0][0], tuple):
        best = np.mean([min(r[0]) for r in rows])
        ok = []
        for k, label in ((1, 'validate 20'), (2, '+ tries 4')):
            mean = np.mean([r[k] for r in rows])
            ok.append(mean <= best * 1.10)
            print('%-9s %5s  %18s  %12s  goal MAE <= %.2f (1.1x the better, %.2f): %s, %.2f %s' % (
                table, 'mean', '', '', best * 1.1, best, label, mean, 'met' if ok[-1] else 'SHORT'))
        return ok[0]
    reference = np.mean([r[0] for r in rows])
    ok = []
    for k, label in ((1, 'validate 20'), (2, '+ tries 4')):
        mean = np.mean([r[k] for r in rows])
        worst = min(r[k] - r[0] for r in rows)
        ok.append(mean >= reference - 1 and worst >= -2)
        print('%-9s %5s  %16.2f %%  %s: mean %.2f %% (%+.2f), worst split %+.2f: %s' % (
            table, 'mean', reference, label, mean, mean - reference, worst, 'met' if ok[-1] else 'SHORT'))
    return ok[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--bin', default=os.path.join(HERE, '..', 'build'), help='the folder of analog and utility')
    parser.add_argument('--work', help='a folder to work in (kept); else a temporary one')
    parser.add_argument('--tables', default='digits,cancer,wine,iris,diabetes')
    a = parser.parse_args()
    bin_dir = os.path.abspath(a.bin)
    work = os.path.abspath(a.work) if a.work else tempfile.mkdtemp(prefix='velnor-sklearn-')
    os.makedirs(work, exist_ok=True)
    print('load average %.2f, %d cores' % (os.getloadavg()[0], len(os.sched_getaffinity(0))))
    try:
        met = compare(bin_dir, work, a.tables.split(','))
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)
    print('every goal met' if met else 'some goal not met')
    return 0 if met else 2


if __name__ == '__main__':
    sys.exit(main())
