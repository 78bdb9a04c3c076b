% SPDX-License-Identifier: MIT
% Runs the Octave tests of the MATLAB/Octave functions:
%
%   octave-cli -q run_tests.m --folder FOLDER TEST_FILE...
%   octave-cli -q run_tests.m --package PACKAGE.tar.gz TEST_FILE...
%
% --folder puts the folder of function files (build/matlab/tavrix) on the path;
% --package installs the package with pkg install into a temporary prefix (never
% the user's or the system's), loads it and checks that the functions are the
% installed ones. Then the test blocks of every function file there and of each
% test file run; a failing block is shown. Prints "octave: N passed, M failed" and
% exits with status 1 when a test failed.
command_line = argv ();
if numel (command_line) < 2 || ! any (strcmp (command_line{1}, {"--folder", "--package"}))
  fprintf (stderr, "usage: run_tests.m --folder FOLDER | --package PACKAGE.tar.gz TEST_FILE...\n");
  exit (2);
end
if strcmp (command_line{1}, "--folder")
  folder = canonicalize_file_name (command_line{2});
  addpath (folder);
else
  prefix = tempname ();
  mkdir (prefix);
  pkg ("prefix", fullfile (prefix, "share"), fullfile (prefix, "lib"));
  pkg ("local_list", fullfile (prefix, "octave_packages"));
  pkg ("install", "-local", "-nodeps", command_line{2});
  pkg ("load", "tavrix");
  installed = pkg ("list", "tavrix");
  folder = installed{1}.dir;
  for name = {"Black", "tavrix_mex", "tavrix_sentinels_to_nan"}
    where = which (name{1});
    if ! strncmp (where, prefix, numel (prefix))
      fprintf (stderr, "run_tests.m: %s is %s, not the installed package's under %s\n", name{1}, where, prefix);
      exit (1);
    end
  end
  printf ("installed %s into %s\n", command_line{2}, prefix);
end

function_files = dir (fullfile (folder, "*.m"));
files = [cellfun(@(name) fullfile (folder, name), {function_files.name}, "UniformOutput", false), ...
         reshape(command_line(3:end), 1, [])];
passed = 0;
total = 0;
for i = 1:numel (files)
  [file_passed, file_total] = test (files{i}, "quiet", stdout);
  if file_total == 0
    fprintf (stderr, "run_tests.m: %s has no test\n", files{i});
    file_total = 1;
  end
  passed += file_passed;
  total += file_total;
end
if strcmp (command_line{1}, "--package")
  pkg ("unload", "tavrix");
  pkg ("uninstall", "tavrix");
  confirm_recursive_rmdir (false);
  rmdir (prefix, "s");
end
printf ("octave: %d passed, %d failed\n", passed, total - passed);
exit (double (passed != total));
