% SPDX-License-Identifier: MIT
% The Octave benchmark: ImpliedBlackVolatility on 10^6 elements in one call of the
% Octave function (matlab/: the function file, the MEX gateway, the C export per
% element), against the plain C loop of the same export over the same elements
% (build/bin/tavrix_c_loop, bench/c_loop.cpp), both timed in one run: the least
% time of --repeats passes each, the Octave passes before and after the C loop's.
%
%   octave-cli -q bench/octave_bench.m [--build build] [--repeats 7]
%
% Needs a build configured with -DTAVRIX_OCTAVE=ON (scripts/test_octave.sh makes
% one). The points: a chain of 1000 strikes K = 100 e^k, k from -1 to 1, times
% 1000 volatilities from 0.05 to 1, F = 100, T = 1, out-of-the-money calls and
% puts, priced with Black. Prints nanoseconds per element of the full-array call,
% of the call with F, T and the strikes' kind given once (implicit expansion),
% and of the C loop, the ratios to the C loop, and whether the results of the
% three agree bit for bit (the exit status is 1 when they do not).
command_line = argv ();
build = "build";
repeats = 7;
for i = 1:2:numel (command_line)
  switch command_line{i}
    case "--build"
      build = command_line{i + 1};
    case "--repeats"
      repeats = str2double (command_line{i + 1});
    otherwise
      fprintf (stderr, "usage: octave_bench.m [--build FOLDER] [--repeats N]\n");
      exit (2);
  end
end
addpath (fullfile (build, "matlab", "tavrix"));
c_loop = fullfile (build, "bin", "tavrix_c_loop");

F = 100;
K = F * exp (linspace (-1, 1, 1000));
sigma = linspace (0.05, 1, 1000)';
q = 2 * (K >= F) - 1;
price = Black (F, K, sigma, 1, q);
full = @(a) a + zeros (size (price));
[price_full, F_full, K_full, T_full, q_full] = deal (price, full (F), full (K), full (1), full (q));
n = numel (price);

function seconds = least_time (repeats, call)
  seconds = Inf;
  for pass = 1:repeats
    start = tic ();
    call ();
    seconds = min (seconds, toc (start));
  end
end

octave_full = @() ImpliedBlackVolatility (price_full, F_full, K_full, T_full, q_full);
octave_expanded = @() ImpliedBlackVolatility (price, F, K, 1, q);
before = [least_time(repeats, octave_full), least_time(repeats, octave_expanded)];

input = [tempname() ".bin"];
output = [tempname() ".bin"];
file = fopen (input, "w");
fwrite (file, n, "int64");
fwrite (file, [price_full(:); F_full(:); K_full(:); T_full(:); q_full(:)], "double");
fclose (file);
[status, text] = system (sprintf ("'%s' '%s' '%s' %d", c_loop, input, output, repeats));
if status != 0
  delete (input);
  fprintf (stderr, "octave_bench.m: %s failed: %s\n", c_loop, text);
  exit (1);
end
c_nanoseconds = str2double (text);
file = fopen (output, "r");
c_result = fread (file, Inf, "double");
fclose (file);
delete (input);
delete (output);

after = [least_time(repeats, octave_full), least_time(repeats, octave_expanded)];
octave_nanoseconds = min (before, after) / n * 1e9;
same = isequal (typecast (octave_full ()(:), "uint64"), typecast (c_result, "uint64")) ...
       && isequal (typecast (octave_expanded ()(:), "uint64"), typecast (c_result, "uint64"));

printf ("%d elements of ImpliedBlackVolatility, least of %d passes each\n\n", n, repeats);
printf ("| call | ns per element | over the C loop |\n|---|---:|---:|\n");
printf ("| Octave, five full arrays | %.1f | %.3f |\n", octave_nanoseconds(1), octave_nanoseconds(1) / c_nanoseconds);
printf ("| Octave, F, T scalars, K a row, sigma a column | %.1f | %.3f |\n", octave_nanoseconds(2), ...
        octave_nanoseconds(2) / c_nanoseconds);
printf ("| C loop (tavrix_c_loop) | %.1f | 1 |\n\n", c_nanoseconds);
answers = {"NO", "yes"};
printf ("results bit for bit the C loop's: %s\n", answers{1 + same});
exit (double (! same));
