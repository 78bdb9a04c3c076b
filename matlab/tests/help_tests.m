% SPDX-License-Identifier: MIT
% Every operation of the table is a function whose help says what it computes
% (the table's help line), its call with the arguments and their help, and, for
% the inversions, their sentinels. Run by run_tests.m.

%!test
%! table = fileread (getenv ("TAVRIX_OPERATIONS_TABLE"));
%! operations = regexp (table, '(?m)^TAVRIX_OPERATION\((\w+), *\w+, *\w+, *"([^"]*)"\)', "tokens");
%! argument_lines = regexp (table, '(?m)^TAVRIX_ARGUMENT\((\w+), *\w+, *(\w+), *"([^"]*)"\)', "tokens");
%! assert (numel (operations) >= 26);
%! for i = 1:numel (operations)
%!   [name, summary] = deal (operations{i}{:});
%!   text = help (name);
%!   assert (! isempty (strfind (text, [summary "."])), "help %s lacks \"%s\"", name, summary);
%!   own = argument_lines(cellfun (@(a) strcmp (a{1}, name), argument_lines));
%!   call = sprintf ("%s(%s)", name, strjoin (cellfun (@(a) a{2}, own, "UniformOutput", false), ", "));
%!   assert (! isempty (strfind (text, call)), "help %s lacks its call %s", name, call);
%!   for j = 1:numel (own)
%!     assert (! isempty (regexp (text, ['\s' own{j}{2} '\s+' regexptranslate("escape", own{j}{3})], "once")), ...
%!             "help %s lacks argument %s", name, own{j}{2});
%!   end
%! end

%!test
%! for name = {"ImpliedBlackVolatility", "tav_rix"}
%!   text = regexprep (help (name{1}), "\\s+", " ");
%!   for phrase = {"below it -> -DBL_MAX", "at or above the maximum -> DBL_MAX", "-> 0", "tavrix_sentinels_to_nan"}
%!     assert (! isempty (strfind (text, phrase{1})), "help %s lacks \"%s\"", name{1}, phrase{1});
%!   end
%! end
%! assert (! isempty (strfind (help ("ImpliedNormalVolatility"), "-DBL_MAX")));
