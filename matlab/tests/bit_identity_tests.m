% SPDX-License-Identifier: MIT
% The functions give the C exports' results bit for bit: over the reference
% tables' inputs and a grid of special values for every operation with
% arguments (c_results writes NAME.bin into $TAVRIX_C_RESULTS), called on the
% whole columns and on the same points as one 3-D array; and the operations
% without arguments (scalars.txt). Run by run_tests.m.

%!function [columns, expected] = read_c_results (name)
%!  file = fopen (fullfile (getenv ("TAVRIX_C_RESULTS"), [name ".bin"]), "r");
%!  assert (file >= 0, "no C results for %s in %s", name, getenv ("TAVRIX_C_RESULTS"));
%!  values = fread (file, Inf, "double");
%!  fclose (file);
%!  [n, m] = deal (values(1), values(2));
%!  columns = num2cell (reshape (values(3:2 + n * m), n, m), 1);
%!  expected = values(3 + n * m:end);
%!endfunction

%!function assert_same_bits (name, columns, value, expected)
%!  differ = find (typecast (value(:), "uint64") != typecast (expected(:), "uint64"));
%!  if ! isempty (differ)
%!    lines = {};
%!    for i = differ(1:min (10, end))'
%!      point = cellfun (@(column) num2hex (column(i)), columns, "UniformOutput", false);
%!      lines{end + 1} = sprintf ("%s(%s) = %s, C export: %s", name, strjoin (point, ", "), ...
%!                                num2hex (value(i)), num2hex (expected(i)));
%!    end
%!    error ("%d of %d results differ from the C export:\n%s", numel (differ), numel (expected), ...
%!           strjoin (lines, "\n"));
%!  end
%!endfunction

%!test
%! table = fileread (getenv ("TAVRIX_OPERATIONS_TABLE"));
%! names = regexp (table, '(?m)^TAVRIX_OPERATION\((\w+),', "tokens");
%! checked = 0;
%! for name = [names{:}]
%!   if ! exist (fullfile (getenv ("TAVRIX_C_RESULTS"), [name{1} ".bin"]), "file")
%!     continue;  % an operation without arguments
%!   end
%!   [columns, expected] = read_c_results (name{1});
%!   value = feval (name{1}, columns{:});
%!   assert (size (value), size (expected));
%!   assert_same_bits (name{1}, columns, value, expected);
%!   % The same points as a 3-D array (the gateway's runs over an N-D shape).
%!   n = numel (expected);
%!   shape = [1, 2, ceil(n / 2)];
%!   padded = cellfun (@(column) reshape ([column; column(1:prod (shape) - n)], shape), columns, ...
%!                     "UniformOutput", false);
%!   value = feval (name{1}, padded{:});
%!   assert_same_bits (name{1}, columns, value(1:n), expected);
%!   checked += 1;
%! end
%! assert (checked, numel (dir (fullfile (getenv ("TAVRIX_C_RESULTS"), "*.bin"))));
%! assert (checked >= 15)

%!test
%! lines = strsplit (strtrim (fileread (fullfile (getenv ("TAVRIX_C_RESULTS"), "scalars.txt"))), "\n");
%! assert (numel (lines) >= 11)
%! for line = lines
%!   [name, value] = strtok (line{1});
%!   value = strtrim (value);
%!   result = feval (name);
%!   if ischar (result)
%!     if strcmp (name, "DLLDirectory")  % the gateway's library is the copy beside it
%!       assert (canonicalize_file_name (result), canonicalize_file_name (fileparts (which ("tavrix_mex"))));
%!     else
%!       assert (result, value);
%!     end
%!   else
%!     assert (num2hex (result), value);
%!   end
%! end
